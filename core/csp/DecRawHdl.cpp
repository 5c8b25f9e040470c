#include "core/csp/DecRawHdl.h"

#include "core/csp/CspSteps.h"
#include "core/gateway/DataConvention.h"
#include "core/gateway/Log.h"
#include "core/gateway/ResultCodes.h"
#include "core/services/HandlerSteps.h"

namespace sigvale {

uint32_t DecRawHdl::doInitReq(const JsonDoc& doc) {
  return RequestFields(doc)
      .str(u"certStoreName", storeName_)
      .b64(u"b64cert", cert_)
      .uint(u"inType", inType_)
      .str(u"inParam", inParam_)
      .uint(u"outType", outType_)
      .str(u"outParam", outParam_)
      .result();
}

uint32_t DecRawHdl::doGetResp(JsonWriter& writer) {
  log().debug("DecRawHdl getResp");
  Cert cert;
  BinData cipher;
  BinData plain;
  CSPPrivateKey key;
  uint32_t code = logStep("cert init", cert.init(cert_));
  if (code == rc::kOk) code = logStep("get Input Data", getInputData(inType_, inParam_, cipher));
  if (code == rc::kOk) code = openCertKey(storeName_, cert, false, key);
  if (code == rc::kOk) code = logStep("decrypt", key.decrypt(cipher, plain));
  if (code == rc::kOk) code = writeOutput(writer, outType_, outParam_, plain);
  plain.zero();
  return finishAnswer(writer, code);
}

}  // namespace sigvale
