#include "core/services/VerifyCrlHdl.h"

#include "core/gateway/AnswerWriters.h"
#include "core/gateway/Log.h"
#include "core/gateway/ResultCodes.h"
#include "core/pki/Crl.h"
#include "core/services/HandlerSteps.h"

namespace sigvale {

uint32_t VerifyCrlHdl::doInitReq(const JsonDoc& doc) {
  return RequestFields(doc)
      .b64(u"b64Crl", crl_)
      .b64(u"b64CaCert", caCert_)
      .result();
}

uint32_t VerifyCrlHdl::doGetResp(JsonWriter& writer) {
  log().debug("VerifyCrlHdl getResp");
  logField("b64Crl bytes", crl_.len());
  logField("b64CaCert bytes", caCert_.len());
  Cert ca;
  if (uint32_t r = logStep("ca cert init", ca.init(caCert_))) return finishAnswer(writer, r);
  Crl crl;
  if (uint32_t r = logStep("crl init", crl.init(crl_))) return finishAnswer(writer, r);
  const uint32_t c = logStep("crl verify", crl.verifyBy(ca));
  writeBool(writer, u"verifyResult", c == rc::kOk);
  writeUint(writer, u"lastError", c);
  return finishAnswer(writer, rc::kOk);
}

}  // namespace sigvale
