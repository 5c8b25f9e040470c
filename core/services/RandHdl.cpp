/*
 * Reads "byteLen" and answers that many generator bytes as Base64 in "rand". An oversized request
 * or a failed draw answers empty text, still marked as success.
 */
#include "core/services/RandHdl.h"

#include "core/gateway/AnswerWriters.h"
#include "core/gateway/Base64.h"
#include "core/gateway/Log.h"
#include "core/gateway/RequestReaders.h"
#include "core/gateway/ResultCodes.h"
#include "core/services/Random.h"
#include "platform/text/Utf.h"

namespace sigvale {

uint32_t RandHdl::doInitReq(const JsonDoc& doc) {
  if (!readUint(doc, u"byteLen", byteLen_)) {
    log().debug("Parse Json Catch : lastErrMsg  = {}", "byteLen");
    return rc::kBadParam;
  }
  return rc::kOk;
}

uint32_t RandHdl::doGetResp(JsonWriter& writer) {
  log().debug("RandHdl getResp");
  logField("byteLen", byteLen_);
  BinData bytes;
  // The checks run left to right. A length over kMaxBytes, such as 20 MiB, skips the allocation
  // and leaves bytes empty. A zero length makes genRandom refuse, which also ends in empty.
  if (byteLen_ <= kMaxBytes && bytes.resize(byteLen_) && !genRandom(bytes)) {
    bytes.clear();  // never answer bytes the generator did not give
  }
  log().info("gen random : {}", bytes.len());
  writeStr(writer, u"rand", text::toU16(b64Encode(bytes)));
  writeSuccess(writer);
  return rc::kOk;
}

}  // namespace sigvale
