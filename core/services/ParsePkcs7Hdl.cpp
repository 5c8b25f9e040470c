/*
 * Reads where the PKCS#7 bytes come from and three output switches, then loads and parses the
 * message and writes "pkcs7Info". The object is first rendered into a buffer of its own. Any
 * failing step becomes an error inside the answer, and the handler still returns kOk.
 */
#include "core/services/ParsePkcs7Hdl.h"

#include "core/gateway/DataConvention.h"
#include "core/gateway/RequestReaders.h"
#include "core/pki/Pkcs7Json.h"
#include "core/services/HdlSteps.h"

namespace sigvale {

// The first field that is missing or ill-typed stops the read, so only that field's name is
// logged.
uint32_t ParsePkcs7Hdl::doInitReq(const JsonDoc& doc) {
  if (!readUint(doc, u"inType", inType_)) return badField("inType");
  if (!readStr(doc, u"inParam", inParam_)) return badField("inParam");
  if (!readBool(doc, u"needCerts", needCerts_)) return badField("needCerts");
  if (!readBool(doc, u"needContent", needContent_)) return badField("needContent");
  if (!readBool(doc, u"needB64", needB64_)) return badField("needB64");
  return rc::kOk;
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
    // getInputData turns inType and inParam into the message bytes.
    if (uint32_t r = stepDone("get Input Data", getInputData(inType_, inParam_, der))) {
      return answerError(writer, r);
    }
    if (uint32_t r = stepDone("pkcs7 init", p7.init(der))) return answerError(writer, r);
  }  // the input bytes go once the message is parsed
  // Rendered aside first, so a message that cannot be shown never leaves half an object behind.
  JsonBuffer info;
  JsonWriter infoWriter(info);
  if (!writePkcs7Info(infoWriter, p7, needCerts_, needContent_, needB64_)) {
    return answerError(writer, stepDone("write pkcs7 info", rc::kGenericFailure));
  }
  writeKey(writer, u"pkcs7Info");
  // RawValue takes a length in characters, while GetSize gives bytes, so 40 bytes of two-byte
  // units splice 20 characters.
  writer.RawValue(info.GetString(), info.GetSize() / sizeof(char16_t), rapidjson::kObjectType);
  writeSuccess(writer);
  return rc::kOk;
}

}  // namespace sigvale
