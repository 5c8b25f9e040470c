#include "core/csp/SignPkcs7Hdl.h"

#include "core/csp/CspSteps.h"
#include "core/gateway/DataConvention.h"
#include "core/gateway/Log.h"
#include "core/gateway/ResultCodes.h"
#include "core/pki/Pkcs7Builders.h"
#include "core/services/HandlerSteps.h"

namespace sigvale {

uint32_t SignPkcs7Hdl::doInitReq(const JsonDoc& doc) {
  return RequestFields(doc)
      .str(u"certStoreName", storeName_)
      .b64(u"b64cert", cert_)
      .uint(u"hashAlg", hashAlg_)
      .uint(u"inType", inType_)
      .str(u"inParam", inParam_)
      .uint(u"outType", outType_)
      .str(u"outParam", outParam_)
      .boolean(u"incAttr", incAttr_)
      .boolean(u"IncCtx", incCtx_)
      .boolean(u"IncCert", incCert_)
      .result();
}

uint32_t SignPkcs7Hdl::doGetResp(JsonWriter& writer) {
  log().debug("SignPkcs7Hdl getResp");
  logField("hashAlg", hashAlg_);
  Cert cert;
  BinData input;
  CSPPrivateKey key;
  Pkcs7 p7;
  BinData der;
  uint32_t code = logStep("cert init", cert.init(cert_));
  if (code == rc::kOk) code = logStep("get Input Data", getInputData(inType_, inParam_, input));
  if (code == rc::kOk) code = openCertKey(storeName_, cert, true, key);
  if (code == rc::kOk) {
    code = logStep("makeSignedData",
                   makeSignedData(input, cert, &key, hashAlg_, incCtx_, incAttr_, incCert_, false, p7));
  }
  if (code == rc::kOk) code = logStep("getDer", p7.getDer(der));
  if (code == rc::kOk) code = writeOutput(writer, outType_, outParam_, der);
  return finishAnswer(writer, code);
}

}  // namespace sigvale
