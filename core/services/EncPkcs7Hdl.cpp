#include "core/services/EncPkcs7Hdl.h"

#include "core/gateway/DataConvention.h"
#include "core/gateway/Log.h"
#include "core/gateway/ResultCodes.h"
#include "core/pki/Pkcs7Builders.h"
#include "core/services/HandlerSteps.h"

namespace sigvale {

uint32_t EncPkcs7Hdl::doInitReq(const JsonDoc& doc) {
  return RequestFields(doc)
      .b64(u"b64cert", cert_)
      .uint(u"symmAlg", symmAlg_)
      .uint(u"inType", inType_)
      .str(u"inParam", inParam_)
      .uint(u"outType", outType_)
      .str(u"outParam", outParam_)
      .result();
}

uint32_t EncPkcs7Hdl::doGetResp(JsonWriter& writer) {
  log().debug("EncPkcs7Hdl getResp");
  logField("symmAlg", symmAlg_);
  logField("inType", inType_);
  logField("outType", outType_);
  logField("outParam", outParam_);
  Cert cert;
  if (uint32_t r = logStep("cert init", cert.init(cert_))) return finishAnswer(writer, r);
  BinData plain;
  if (uint32_t r = logStep("get Input Data", getInputData(inType_, inParam_, plain))) {
    return finishAnswer(writer, r);
  }
  Pkcs7 p7;
  if (uint32_t r = logStep("make enveloped data", makeEnvelopedData(plain, cert, symmAlg_, p7))) {
    return finishAnswer(writer, r);
  }
  BinData der;
  if (uint32_t r = logStep("pkcs7 getDer", p7.getDer(der))) return finishAnswer(writer, r);
  if (uint32_t r = writeOutput(writer, outType_, outParam_, der)) return finishAnswer(writer, r);
  return finishAnswer(writer, rc::kOk);
}

}  // namespace sigvale
