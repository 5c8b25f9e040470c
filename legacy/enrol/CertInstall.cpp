#include "legacy/enrol/CertInstall.h"

#include "platform/crypto/CryptoApi.h"

namespace sigvale::legacy {

using namespace sigvale::platform;

namespace {

// The container keeps a copy of its certificate; a provider that cannot take it does not stop
// the installation, as the store's copy is what the handlers read.
void setContainerCert(const KeyPlace& key, const Cert& cert) {
  HCRYPTPROV prov = 0;
  if (!CryptAcquireContextW(&prov, key.container.c_str(), key.provName.c_str(), key.provType, 0)) return;
  HCRYPTKEY k = 0;
  if (CryptGetUserKey(prov, key.keySpec, &k)) {
    const Bytes der = cert.getDer();
    CryptSetKeyParam(k, KP_CERTIFICATE, der.data(), 0);
    CryptDestroyKey(k);
  }
  CryptReleaseContext(prov, 0);
}

}  // namespace

bool installWithKey(const std::u16string& storeName, const Cert& cert, const KeyPlace& key, StoreCertInfo& out) {
  if (!addCertWithKey(storeName, cert, key)) return false;
  setContainerCert(key, cert);
  return findCert({storeName}, cert, out);
}

}  // namespace sigvale::legacy
