/*
 * Reads the payload through parseIn, digests it with the algorithm code in "hash" and hands the
 * digest to deliverResult.
 */
#include "legacy/handlers/HashHdl.h"

#include "legacy/handlers/PayloadResult.h"
#include "legacy/pki/LegacyDigest.h"
#include "legacy/util/AnswerWriter.h"
#include "legacy/util/DataCarrier.h"
#include "legacy/util/RequestFields.h"

namespace sigvale::legacy {

bool hashHdl::doInitReq(const std::string& paramsUtf8) {
  RequestFields f;
  return f.parse(paramsUtf8) && f.readUint("hash", hash_) && f.readUint("inType", inType_) &&
         f.readStr("inParam", inParam_) && f.readUint("outType", outType_) && f.readStr("outParam", outParam_);
}

bool hashHdl::doGetResp(std::string& answerUtf8) {
  AnswerWriter w;
  answerUtf8.clear();
  BinData input;
  Bytes md;
  if (const uint32_t in = parseIn(inType_, inParam_, input); in != 0) {
    writeRetErr(w, in, u"error in hash / parse in");
  } else if (!digest(input.data(), input.size(), hash_, md)) {
    writeRetErr(w, 0xFF000100, u"error in hash");
  } else {
    // Always: "result" is the out parameter even when the digest went to a file.
    deliverResult(w, outType_, outParam_, md, u"error in hash / parse out", ResultMember::Always);
  }
  answerUtf8 = w.finish();
  return true;
}

}  // namespace sigvale::legacy
