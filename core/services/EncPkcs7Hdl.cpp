/*
 * Handles an enveloped-data request. doInitReq reads the recipient certificate, the symmetric
 * algorithm code and the input and output descriptors, and stops at the first field it cannot
 * read. doGetResp then loads the certificate, fetches the plaintext, builds the PKCS#7 envelope,
 * encodes it as DER and delivers it. Any failing step ends the answer as an error without running
 * the later steps.
 */
#include "core/services/EncPkcs7Hdl.h"

#include "core/gateway/DataConvention.h"
#include "core/gateway/RequestReaders.h"
#include "core/pki/Pkcs7Builders.h"
#include "core/services/HdlSteps.h"

namespace sigvale {

uint32_t EncPkcs7Hdl::doInitReq(const JsonDoc& doc) {
  if (!readB64(doc, u"b64cert", cert_)) return badField("b64cert");
  if (!readUint(doc, u"symmAlg", symmAlg_)) return badField("symmAlg");
  if (!readUint(doc, u"inType", inType_)) return badField("inType");
  if (!readStr(doc, u"inParam", inParam_)) return badField("inParam");
  if (!readUint(doc, u"outType", outType_)) return badField("outType");
  if (!readStr(doc, u"outParam", outParam_)) return badField("outParam");
  return rc::kOk;
}

uint32_t EncPkcs7Hdl::doGetResp(JsonWriter& writer) {
  log().debug("EncPkcs7Hdl getResp");
  logField("symmAlg", symmAlg_);
  logField("inType", inType_);
  logField("outType", outType_);
  logField("outParam", outParam_);
  Cert cert;
  if (uint32_t r = stepDone("cert init", cert.init(cert_))) return answerError(writer, r);
  BinData plain;
  if (uint32_t r = stepDone("get Input Data", getInputData(inType_, inParam_, plain))) {
    return answerError(writer, r);
  }
  Pkcs7 p7;
  // symmAlg_ reaches makeEnvelopedData as read, with no check in this handler.
  if (uint32_t r = stepDone("make enveloped data", makeEnvelopedData(plain, cert, symmAlg_, p7))) {
    return answerError(writer, r);
  }
  BinData der;
  if (uint32_t r = stepDone("pkcs7 getDer", p7.getDer(der))) return answerError(writer, r);
  // Unlike the earlier steps, the output step's result is not logged through stepDone.
  if (uint32_t r = writeOutput(writer, outType_, outParam_, der)) return answerError(writer, r);
  writeSuccess(writer);
  return rc::kOk;
}

}  // namespace sigvale
