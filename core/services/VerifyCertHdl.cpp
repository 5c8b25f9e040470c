/*
 * Decodes a certificate and a CA certificate, then checks the first against the second. A failed
 * check is written as verifyResult false with its code in lastError. A parse failure becomes the
 * answer's error instead.
 */
#include "core/services/VerifyCertHdl.h"

#include "core/gateway/AnswerWriters.h"
#include "core/gateway/Log.h"
#include "core/gateway/ResultCodes.h"
#include "core/pki/Cert.h"
#include "core/services/HandlerSteps.h"

namespace sigvale {

uint32_t VerifyCertHdl::doInitReq(const JsonDoc& doc) {
  return RequestFields(doc).b64(u"b64Cert", b64Cert_).b64(u"b64CaCert", b64CaCert_).result();
}

uint32_t VerifyCertHdl::doGetResp(JsonWriter& writer) {
  log().debug("VerifyCertHdl getResp");
  Cert cert;
  Cert caCert;
  // Parse failures are answered with this route's own codes, not the certificate's.
  uint32_t code = logStep("cert init", cert.init(b64Cert_) == rc::kOk ? rc::kOk : rc::kVerifyCertBadCert);
  if (code == rc::kOk) {
    code = logStep("ca cert init", caCert.init(b64CaCert_) == rc::kOk ? rc::kOk : rc::kVerifyCertBadCaCert);
  }
  if (code != rc::kOk) return finishAnswer(writer, code);
  // Reached only when both certificates parsed. The check's code is data here, so the answer still
  // finishes with kOk.
  const uint32_t check = logStep("verify cert", cert.verifyBy(caCert));
  writeBool(writer, u"verifyResult", check == rc::kOk);
  writeUint(writer, u"lastError", check);
  return finishAnswer(writer, rc::kOk);
}

}  // namespace sigvale
