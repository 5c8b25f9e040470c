#include "core/services/ParsePkcs7Hdl.h"

#include "core/gateway/AnswerWriters.h"
#include "core/gateway/DataConvention.h"
#include "core/gateway/Log.h"
#include "core/gateway/ResultCodes.h"
#include "core/pki/Pkcs7Json.h"
#include "core/services/HandlerSteps.h"

namespace sigvale {

uint32_t ParsePkcs7Hdl::doInitReq(const JsonDoc& doc) {
  return RequestFields(doc)
      .uint(u"inType", inType_)
      .str(u"inParam", inParam_)
      .boolean(u"needCerts", needCerts_)
      .boolean(u"needContent", needContent_)
      .boolean(u"needB64", needB64_)
      .result();
}

uint32_t ParsePkcs7Hdl::doGetResp(JsonWriter& writer) {
  log().debug("ParsePkcs7Hdl getResp");
  logField("inType", inType_);
  logFlag("needCerts", needCerts_);
  logFlag("needContent", needContent_);
  logFlag("needB64", needB64_);
  Pkcs7 p7;
  {
    BinData der;
    if (uint32_t r = logStep("get Input Data", getInputData(inType_, inParam_, der))) {
      return finishAnswer(writer, r);
    }
    if (uint32_t r = logStep("pkcs7 init", p7.init(der))) return finishAnswer(writer, r);
  }  // the input bytes go once the message is parsed
  // Rendered aside first, so a message that cannot be shown never leaves half an object behind.
  JsonBuffer info;
  JsonWriter infoWriter(info);
  if (!writePkcs7Info(infoWriter, p7, needCerts_, needContent_, needB64_)) {
    return finishAnswer(writer, logStep("write pkcs7 info", rc::kGenericFailure));
  }
  writeKey(writer, u"pkcs7Info");
  writer.RawValue(info.GetString(), info.GetSize() / sizeof(char16_t), rapidjson::kObjectType);
  return finishAnswer(writer, rc::kOk);
}

}  // namespace sigvale
