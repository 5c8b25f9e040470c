/*
 * Installs certificates that came from an issuer. Each certificate's public key is looked up in
 * the key-pair records. A match means a user certificate: it is written with its key link into the
 * target store, and stored in its key container when asked. No match sends the certificate to the
 * Root or Ca store. InstallTarget carries the choices in and carries out the last installed
 * certificate and the container result.
 */
#include "core/csp/CertInstall.h"

#include "core/csp/CSPPrivateKey.h"
#include "core/csp/CertStore.h"
#include "core/csp/CspQuirks.h"
#include "core/csp/KeyPairRecord.h"
#include "core/gateway/ResultCodes.h"
#include "core/services/HandlerSteps.h"

namespace sigvale {

namespace {

constexpr char16_t kRootStore[] = u"Root";
constexpr char16_t kCaStore[] = u"Ca";

// Stores the certificate inside its key container when the provider is asked to.
uint32_t saveCertToContainer(const Cert& cert, const PriKeyInfo& where, InstallTarget& target) {
  // For providers listed as lacking certificate storage in containers, the step is reported as
  // succeeded without being tried.
  if (provNotImplSaveCertToKey(where.providerName)) {
    target.importResult = rc::kOk;
    return rc::kOk;
  }
  // When not asked to store the certificate, importResult is left at its prior value.
  if (!target.saveUserCertToCsp) return rc::kOk;
  CSPPrivateKey key;
  uint32_t code = logStep("priKey open", key.open(where));
  if (code != rc::kOk) return code;
  code = logStep("setCertificate", key.setCertificate(cert));
  target.importResult = code;
  return code;
}

uint32_t installAuthority(const Cert& cert) {
  DistinguishedName subject;
  DistinguishedName issuer;
  cert.getSubject(subject);
  cert.getIssuer(issuer);
  CertStore store;
  // A self-issued certificate, whose subject equals its issuer, goes to Root; any other authority
  // goes to Ca. An existing copy is kept.
  uint32_t code = store.init(subject.equals(issuer) ? kRootStore : kCaStore);
  if (code == rc::kOk) code = logStep("importCert", store.importCert(cert, false));
  return code;
}

}  // namespace

uint32_t installCertChain(const Pkcs7& p7, InstallTarget& target) {
  const int count = p7.getNumOfCert();
  if (count < 1) return rc::kInstallNoCertInPkcs7;
  uint32_t result = rc::kOk;
  // The first failure stops the loop; certificates installed before it stay installed.
  for (int i = 0; i < count; ++i) {
    Cert cert;
    uint32_t code = p7.getCert(i, cert);
    if (code != rc::kOk) return code;
    const std::unique_ptr<IPublicKey> pub = cert.getPublicKey();
    if (!pub) return rc::kInstallNoPublicKey;
    PriKeyInfo where;
    code = logStep("getRegStub", getRegStub(*pub, where));
    if (code == rc::kInstallNoKeyPairRecord) {
      code = installAuthority(cert);
      if (code != rc::kOk) return code;
      continue;
    }
    if (code != rc::kOk) return code;
    CertStore store;
    code = store.init(target.storeName);
    if (code == rc::kOk) code = logStep("importCertAndKeyInfo", store.importCertAndKeyInfo(cert, where));
    if (code == rc::kOk) code = saveCertToContainer(cert, where, target);
    if (code != rc::kOk) return code;
    target.installed = CertAndKeyInfo{cert, true, where};
    result = rc::kInstallUserCertInstalled;
  }
  return result;
}

// The container step runs before the store import, and installed is set before the import result
// is known.
uint32_t installSignCert(const Cert& cert, InstallTarget& target) {
  const std::unique_ptr<IPublicKey> pub = cert.getPublicKey();
  if (!pub) return rc::kInstallNoPublicKey;
  PriKeyInfo where;
  uint32_t code = logStep("getRegStub", getRegStub(*pub, where));
  CertStore store;
  if (code == rc::kOk) code = store.init(target.storeName);
  if (code == rc::kOk) code = saveCertToContainer(cert, where, target);
  if (code != rc::kOk) return code;
  target.installed = CertAndKeyInfo{cert, true, where};
  return logStep("importCertAndKeyInfo", store.importCertAndKeyInfo(cert, where));
}

}  // namespace sigvale
