/*
 * Parses the CA certificate, then the CRL, and writes the CRL's signature check as "verifyResult"
 * and "lastError". A parse failure answers with its own code instead.
 */
#include "core/services/VerifyCrlHdl.h"

#include "core/gateway/RequestReaders.h"
#include "core/pki/Crl.h"
#include "core/services/HdlSteps.h"

namespace sigvale {

uint32_t VerifyCrlHdl::doInitReq(const JsonDoc& doc) {
  if (!readB64(doc, u"b64Crl", crl_)) return badField("b64Crl");
  if (!readB64(doc, u"b64CaCert", caCert_)) return badField("b64CaCert");
  return rc::kOk;
}

uint32_t VerifyCrlHdl::doGetResp(JsonWriter& writer) {
  log().debug("VerifyCrlHdl getResp");
  logField("b64Crl bytes", crl_.len());
  logField("b64CaCert bytes", caCert_.len());
  Cert ca;
  // A bad CA certificate is reported before the CRL is parsed, so when both are bad the answer
  // carries the CA's code.
  if (uint32_t r = stepDone("ca cert init", ca.init(caCert_))) return answerError(writer, r);
  Crl crl;
  if (uint32_t r = stepDone("crl init", crl.init(crl_))) return answerError(writer, r);
  const uint32_t c = stepDone("crl verify", crl.verifyBy(ca));
  writeBool(writer, u"verifyResult", c == rc::kOk);
  writeUint(writer, u"lastError", c);
  writeSuccess(writer);
  return rc::kOk;
}

}  // namespace sigvale
