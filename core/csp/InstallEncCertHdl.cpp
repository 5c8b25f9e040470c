/*
 * Installs an encryption certificate whose key pair arrives encrypted. The signature certificate
 * is found in the store to locate its private key's container. That key unwraps and imports the
 * encrypted private key, and the encryption certificate is then stored linked to the imported
 * key's location. Each step runs only if all before it succeeded, and the answer carries the
 * installed certificate with its key info.
 */
#include "core/csp/InstallEncCertHdl.h"

#include "core/csp/CSPPrivateKey.h"
#include "core/csp/CertStore.h"
#include "core/csp/CspQuirks.h"
#include "core/gateway/AnswerWriters.h"
#include "core/gateway/Log.h"
#include "core/gateway/ResultCodes.h"
#include "core/pki/CertJson.h"
#include "core/services/HandlerSteps.h"

namespace sigvale {

uint32_t InstallEncCertHdl::doInitReq(const JsonDoc& doc) { return req_.read(doc); }

uint32_t InstallEncCertHdl::doGetResp(JsonWriter& writer) {
  log().debug("InstallEncCertHdl getResp");
  logField("certStoreName", req_.certStoreName);
  logField("gmmode", req_.gmmode);
  logField("symmAlg", req_.symmAlg);
  logField("option", req_.option);
  Cert signCert;
  Cert encCert;
  // Both certificates must parse; a failure of either is reported as the generic failure code.
  uint32_t code = logStep("cert init", signCert.init(req_.b64SignCert) == rc::kOk && encCert.init(req_.b64EncCert) == rc::kOk
                                           ? rc::kOk
                                           : rc::kGenericFailure);
  CertStore store;
  PriKeyInfo signKeyAt;
  if (code == rc::kOk) code = logStep("certStore init", store.init(req_.certStoreName));
  if (code == rc::kOk) code = logStep("findPriKey", store.findPriKey(signCert, signKeyAt));
  CSPPrivateKey signKey;
  if (code == rc::kOk) {
    const std::unique_ptr<IPublicKey> pub = signCert.getPublicKey();
    code = logStep("openWithPublicKey", signKey.openWithPublicKey(signKeyAt, pub.get()));
  }
  PriKeyInfo encKeyAt;
  if (code == rc::kOk) {
    const std::u16string& prov = signKeyAt.providerName;
    EncKeyImport in;
    in.encSymmKey = req_.b64EncSymmKey;
    in.iv = req_.b64Iv;
    in.encPrivateKey = req_.b64EncPrivateKey;
    in.symmAlg = req_.symmAlg;
    in.saveCertToKey = !provNotImplSaveCertToKey(prov);
    // GM mode is used only when requested, when the signature key's provider supports it, and when
    // the signature certificate's algorithm reports 17.
    in.gmmode = req_.gmmode && !provNotImplGmMode(prov) && signCert.getAlg() == 17;
    code = logStep("importEncKey", signKey.importEncKey(encCert, in, encKeyAt));
    // The copied encrypted symmetric key and the request's encrypted private key are wiped after
    // the import, whatever the import returned.
    in.encSymmKey.zero();
    req_.b64EncPrivateKey.zero();
  }
  if (code == rc::kOk) code = logStep("importCertAndKeyInfo", store.importCertAndKeyInfo(encCert, encKeyAt));
  if (code != rc::kOk) return finishAnswer(writer, code);
  writeKey(writer, u"certAndKeyInfo");
  writeCertAndKeyInfo(writer, CertAndKeyInfo{encCert, true, encKeyAt}, true);
  return finishAnswer(writer, rc::kOk);
}

}  // namespace sigvale
