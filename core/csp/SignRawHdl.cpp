#include "core/csp/SignRawHdl.h"

#include "core/csp/CspSteps.h"
#include "core/gateway/DataConvention.h"
#include "core/gateway/Log.h"
#include "core/gateway/ResultCodes.h"
#include "core/services/HandlerSteps.h"

namespace sigvale {

uint32_t SignRawHdl::doInitReq(const JsonDoc& doc) {
  return RequestFields(doc)
      .str(u"certStoreName", storeName_)
      .b64(u"b64cert", cert_)
      .uint(u"hashAlg", hashAlg_)
      .uint(u"inType", inType_)
      .str(u"inParam", inParam_)
      .uint(u"outType", outType_)
      .str(u"outParam", outParam_)
      .boolean(u"plainIsHash", plainIsHash_)
      .result();
}

uint32_t SignRawHdl::doGetResp(JsonWriter& writer) {
  log().debug("SignRawHdl getResp");
  logField("hashAlg", hashAlg_);
  logField("plainIsHash", plainIsHash_);
  Cert cert;
  BinData input;
  BinData signature;
  CSPPrivateKey key;
  uint32_t code = logStep("cert init", cert.init(cert_));
  if (code == rc::kOk) code = logStep("get Input Data", getInputData(inType_, inParam_, input));
  if (code == rc::kOk) code = openCertKey(storeName_, cert, true, key);
  if (code == rc::kOk) {
    code = logStep("sign", plainIsHash_ ? key.signHash(input, signature) : key.sign(input, hashAlg_, signature));
  }
  if (code == rc::kOk) code = writeOutput(writer, outType_, outParam_, signature);
  return finishAnswer(writer, code);
}

}  // namespace sigvale
