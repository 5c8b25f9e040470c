/*
 * Parses a Base64 certificate and reports it with key info. Its identifier is looked up in each
 * named store in order, and the first store that returns a record supplies the answer. When no
 * record with a key is found, the parsed certificate is reported alone with hasKey false.
 */
#include "core/csp/ParseCertHdl.h"

#include "core/csp/CertStore.h"
#include "core/csp/CspSteps.h"
#include "core/gateway/AnswerWriters.h"
#include "core/gateway/Log.h"
#include "core/gateway/ResultCodes.h"
#include "core/pki/CertJson.h"
#include "core/services/HandlerSteps.h"

namespace sigvale {

uint32_t ParseCertHdl::doInitReq(const JsonDoc& doc) {
  return RequestFields(doc).strList(u"certStoreNames", storeNames_).b64(u"b64Cert", cert_).result();
}

uint32_t ParseCertHdl::doGetResp(JsonWriter& writer) {
  log().debug("ParseCertHdl getResp");
  Cert cert;
  std::u16string id;
  uint32_t code = logStep("cert init", cert.init(cert_) == rc::kOk ? rc::kOk : rc::kGenericFailure);
  if (code == rc::kOk) code = logStep("getCertId", cert.getCertId(id));
  if (code != rc::kOk) return finishAnswer(writer, code);

  // The first store where the certificate sits with a key link wins; the others are not reported.
  CertAndKeyInfo rec;
  // A store that fails to open or lacks the certificate is skipped without error, so lookup
  // failures never fail the request.
  for (const std::u16string& name : storeNames_) {
    CertStore store;
    CertAndKeyInfo found;
    if (store.init(name) == rc::kOk && logStep("findCertAndKeyInfoByID", store.findCertAndKeyInfoByID(id, found)) ==
                                           rc::kOk) {
      rec = std::move(found);
      break;
    }
  }
  // A record that was found but has hasKey false is also replaced by the parsed certificate with
  // empty key info.
  if (!rec.hasKey) rec = CertAndKeyInfo{cert, false, PriKeyInfo{}};
  writeKey(writer, u"certAndKeyInfo");
  writeCertAndKeyInfo(writer, rec, true);
  return finishAnswer(writer, rc::kOk);
}

}  // namespace sigvale
