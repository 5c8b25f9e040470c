/*
 * Answers the provider-list request by enumerating the installed providers and writing each one's
 * name and type as an object in the cspDevInfos array. The mode and param fields are read and
 * logged but do not change the result.
 */
#include "core/csp/ListCspHdl.h"

#include "core/csp/CSPDev.h"
#include "core/gateway/AnswerWriters.h"
#include "core/gateway/Log.h"
#include "core/gateway/ResultCodes.h"
#include "core/services/HandlerSteps.h"

namespace sigvale {

uint32_t ListCspHdl::doInitReq(const JsonDoc& doc) {
  return RequestFields(doc).uint(u"mode", mode_).str(u"param", param_).result();
}

uint32_t ListCspHdl::doGetResp(JsonWriter& writer) {
  log().debug("ListCspHdl getResp");
  logField("mode", mode_);
  logField("param", param_);
  std::vector<CspDevInfo> devs;
  // A listing failure returns its code without writing the array.
  const uint32_t code = logStep("listDev", CSPDev::listDev(devs));
  if (code != rc::kOk) return finishAnswer(writer, code);
  writeKey(writer, u"cspDevInfos");
  writer.StartArray();
  for (const CspDevInfo& dev : devs) {
    writer.StartObject();
    writeStr(writer, u"name", dev.name);
    writeUint(writer, u"type", dev.type);
    writer.EndObject();
  }
  writer.EndArray();
  return finishAnswer(writer, rc::kOk);
}

}  // namespace sigvale
