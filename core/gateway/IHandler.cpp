/*
 * Public entry points wrap each handler's virtual steps, logging initReq's entry and its result
 * code at debug level.
 */
#include "core/gateway/IHandler.h"

#include "core/gateway/Log.h"

namespace sigvale {

uint32_t IHandler::initReq(const JsonDoc& doc) {
  log().debug("initReq enter");
  const uint32_t code = doInitReq(doc);
  log().debug("initReq leave : {:#010x}", code);
  return code;
}

uint32_t IHandler::getResp(JsonWriter& writer) { return doGetResp(writer); }

}  // namespace sigvale
