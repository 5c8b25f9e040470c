/*
 * Handles the delete-certificate request: doInitReq reads the store name, the Base64 certificate
 * and the delKey flag into the members, and doGetResp parses the certificate, opens the store and
 * removes the certificate, stopping at the first step that fails.
 */
#include "core/csp/DelCertHdl.h"

#include "core/csp/CertStore.h"
#include "core/gateway/Log.h"
#include "core/gateway/ResultCodes.h"
#include "core/pki/Cert.h"
#include "core/services/HandlerSteps.h"

namespace sigvale {

uint32_t DelCertHdl::doInitReq(const JsonDoc& doc) {
  return RequestFields(doc)
      .str(u"certStoreName", storeName_)
      .b64(u"b64Cert", cert_)
      .boolean(u"delKey", delKey_)
      .result();
}

uint32_t DelCertHdl::doGetResp(JsonWriter& writer) {
  log().debug("DelCertHdl getResp");
  logField("delKey", delKey_);
  Cert cert;
  CertStore store;
  // Any parse failure is reported as the generic failure code rather than the code init returned;
  // the later steps keep their own codes.
  uint32_t code = logStep("cert init", cert.init(cert_) == rc::kOk ? rc::kOk : rc::kGenericFailure);
  if (code == rc::kOk) code = logStep("certStore init", store.init(storeName_));
  if (code == rc::kOk) code = logStep("delCert", store.delCert(cert, delKey_));
  return finishAnswer(writer, code);
}

}  // namespace sigvale
