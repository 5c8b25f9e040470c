/*
 * Installs an encryption certificate in the named store. install() first looks for an earlier
 * install of the same key: an identical certificate is refused, and a renewed one is linked to the
 * existing key place with no key import. Otherwise the signing certificate must already be in the
 * store. Its key place and the enveloped key package go to importEncKey, and the certificate is
 * installed with the key place that call returns. doGetResp answers the installed record or
 * install's code.
 */
#include "legacy/handlers/InstallEncCertHdl.h"

#include "legacy/enrol/CertInstall.h"
#include "legacy/enrol/EncKeyImport.h"
#include "legacy/pki/CertInfoWriter.h"
#include "legacy/util/AnswerWriter.h"
#include "legacy/util/RequestFields.h"

namespace sigvale::legacy {

namespace {

constexpr uint32_t kAlreadyInstalled = 0xFF000001;
constexpr uint32_t kSignCertNotFound = 0xFF000002;
constexpr uint32_t kBadMode = 0xFF000003;
constexpr uint32_t kNotACertificate = 0xFF000004;
constexpr uint32_t kKeyNotImported = 0xFF000005;
constexpr uint32_t kNotStored = 0xFF000006;

Bytes bytesOf(const BinData& b) { return Bytes(b.data(), b.data() + b.size()); }

// Empty when the certificate has no public key or the export leaves nothing.
Bytes exportedKey(const Cert& c) {
  Bytes out;
  const auto pub = c.getPublicKey();
  if (pub) pub->exportKey(out);
  return out;
}

// A certificate of the store for the same key, subject and issuer.
bool findEarlierInstall(const std::u16string& storeName, const Cert& encCert, StoreCertInfo& out) {
  // An empty exported key matches nothing, so a certificate whose key cannot be exported is never
  // taken for an earlier install. The first matching record wins.
  const Bytes key = exportedKey(encCert);
  std::vector<StoreCertInfo> records;
  listStoreCerts(storeName, records);
  for (StoreCertInfo& r : records) {
    if (!key.empty() && exportedKey(r.cert) == key && r.cert.getSubject().equals(encCert.getSubject()) &&
        r.cert.getIssuer().equals(encCert.getIssuer())) {
      out = std::move(r);
      return true;
    }
  }
  return false;
}

KeyPlace keyPlaceOf(const StoreCertInfo& r) {
  return KeyPlace{r.keyStoreName, r.keyStoreType, r.certContainerName, r.certKeySpec};
}

}  // namespace

bool installEncCertHdl::doInitReq(const std::string& paramsUtf8) {
  RequestFields f;
  return f.parse(paramsUtf8) && f.readStr("certStoreName", certStoreName_) && f.readUint("mode", mode_) &&
         f.readB64("b64SignCert", signCert_) && f.readB64("b64UserSeal", userSeal_) &&
         f.readB64("b64EncUserCert", encUserCert_) && f.readB64("b64EncUserPrivateKey", encUserPrivateKey_) &&
         f.readUint("symmAlg", symmAlg_) && f.readB64("b64IV", iv_);
}

uint32_t installEncCertHdl::install(StoreCertInfo& out) {
  Cert encCert;
  if (!encCert.init(bytesOf(encUserCert_))) return kNotACertificate;
  StoreCertInfo earlier;
  if (findEarlierInstall(certStoreName_, encCert, earlier)) {
    // Same key, subject, issuer and the same DER: nothing to install.
    if (earlier.cert.getDer() == encCert.getDer()) return kAlreadyInstalled;
    // A renewed certificate for a key already in place.
    return installWithKey(certStoreName_, encCert, keyPlaceOf(earlier), out) ? 0 : kNotStored;
  }
  Cert signCert;
  StoreCertInfo signRecord;
  // The store name goes in as a one-element list, so only that store is searched.
  if (!signCert.init(bytesOf(signCert_)) || !findCert({certStoreName_}, signCert, signRecord)) return kSignCertNotFound;
  // Checked after the signing certificate, so a bad mode with a missing signing certificate
  // answers kSignCertNotFound.
  if (mode_ != 1 && mode_ != 2) return kBadMode;
  const EncKeyPackage pkg{bytesOf(userSeal_), bytesOf(encUserPrivateKey_), symmAlg_, bytesOf(iv_)};
  KeyPlace target;
  if (!importEncKey(mode_, keyPlaceOf(signRecord), signCert, encCert, pkg, target)) return kKeyNotImported;
  return installWithKey(certStoreName_, encCert, target, out) ? 0 : kNotStored;
}

bool installEncCertHdl::doGetResp(std::string& answerUtf8) {
  AnswerWriter w;
  StoreCertInfo record;
  if (const uint32_t rc = install(record); rc != 0) {
    writeRetErr(w, rc, u"error in install enc cert");
  } else {
    writeRetOk(w);
    w.key(u"certInfo");
    writeCertInfo(w, record, true);
  }
  answerUtf8 = w.finish();
  return true;
}

}  // namespace sigvale::legacy
