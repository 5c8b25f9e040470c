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

uint32_t InstallEncCertHdl::doInitReq(const JsonDoc& doc) {
  return RequestFields(doc)
      .str(u"certStoreName", storeName_)
      .boolean(u"gmmode", gmmode_)
      .b64(u"b64SignCert", signCert_)
      .b64(u"b64EncCert", encCert_)
      .b64(u"b64EncSymmKey", encSymmKey_)
      .b64(u"b64Iv", iv_)
      .b64(u"b64EncPrivateKey", encPrivateKey_)
      .uint(u"symmAlg", symmAlg_)
      .uint(u"option", option_)
      .result();
}

uint32_t InstallEncCertHdl::doGetResp(JsonWriter& writer) {
  log().debug("InstallEncCertHdl getResp");
  logField("certStoreName", storeName_);
  logField("gmmode", gmmode_);
  logField("symmAlg", symmAlg_);
  logField("option", option_);
  Cert signCert;
  Cert encCert;
  uint32_t code = logStep("cert init", signCert.init(signCert_) == rc::kOk && encCert.init(encCert_) == rc::kOk
                                           ? rc::kOk
                                           : rc::kGenericFailure);
  CertStore store;
  PriKeyInfo signKeyAt;
  if (code == rc::kOk) code = logStep("certStore init", store.init(storeName_));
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
    in.encSymmKey = encSymmKey_;
    in.iv = iv_;
    in.encPrivateKey = encPrivateKey_;
    in.symmAlg = symmAlg_;
    in.saveCertToKey = !provNotImplSaveCertToKey(prov);
    in.gmmode = gmmode_ && !provNotImplGmMode(prov) && signCert.getAlg() == 17;
    code = logStep("importEncKey", signKey.importEncKey(encCert, in, encKeyAt));
    in.encSymmKey.zero();
    encPrivateKey_.zero();
  }
  if (code == rc::kOk) code = logStep("importCertAndKeyInfo", store.importCertAndKeyInfo(encCert, encKeyAt));
  if (code != rc::kOk) return finishAnswer(writer, code);
  writeKey(writer, u"certAndKeyInfo");
  writeCertAndKeyInfo(writer, CertAndKeyInfo{encCert, true, encKeyAt}, true);
  return finishAnswer(writer, rc::kOk);
}

}  // namespace sigvale
