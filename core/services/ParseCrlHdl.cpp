#include "core/services/ParseCrlHdl.h"

#include "core/gateway/AnswerWriters.h"
#include "core/gateway/Log.h"
#include "core/gateway/ResultCodes.h"
#include "core/pki/Crl.h"
#include "core/services/HandlerSteps.h"

namespace sigvale {

uint32_t ParseCrlHdl::doInitReq(const JsonDoc& doc) {
  return RequestFields(doc)
      .b64(u"b64Crl", crl_)
      .result();
}

uint32_t ParseCrlHdl::doGetResp(JsonWriter& writer) {
  log().debug("ParseCrlHdl getResp");
  logField("b64Crl bytes", crl_.len());
  Crl crl;
  if (uint32_t r = logStep("crl init", crl.init(crl_))) return finishAnswer(writer, r);
  writeKey(writer, u"crlInfo");
  writeCrlInfo(writer, crl, true, true);
  return finishAnswer(writer, rc::kOk);
}

}  // namespace sigvale
