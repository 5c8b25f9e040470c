// Signature checks of signed data against the embedded certificates or a given one.
#include "core/gateway/ResultCodes.h"
#include "core/pki/Cert.h"
#include "core/pki/Pkcs7.h"

namespace sigvale {

uint32_t Pkcs7::verify(int& certIndex) const {
  certIndex = -1;
  if (!hasCerts() || getNumOfSignerInfo() < 0) return rc::kPkcs7NoCertsOrSigners;
  BinData content;
  if (uint32_t r = getContent(content)) return r;
  return verifyEmbedded(content, certIndex);
}

uint32_t Pkcs7::verifyDetached(const BinData& content, int& certIndex) const {
  certIndex = -1;
  if (!hasCerts() || getNumOfSignerInfo() < 0) return rc::kPkcs7NoCertsOrSigners;
  return verifyEmbedded(content, certIndex);
}

uint32_t Pkcs7::verifyWithCert(const Cert& cert) const {
  if (getNumOfSignerInfo() < 0 || !hasContent()) return rc::kPkcs7NoCertsOrSigners;
  BinData content;
  if (uint32_t r = getContent(content)) return r;
  return verifyGiven(content, cert);
}

uint32_t Pkcs7::verifyWithCertDetached(const BinData& content, const Cert& cert) const {
  if (getNumOfSignerInfo() < 0) return rc::kPkcs7NoCertsOrSigners;
  return verifyGiven(content, cert);
}

// Every signer against every embedded certificate it names; the first pair that verifies wins.
uint32_t Pkcs7::verifyEmbedded(const BinData& content, int& certIndex) const {
  const int signers = getNumOfSignerInfo();
  const int certs = getNumOfCert();
  for (int s = 0; s < signers; ++s) {
    SignerInfo si;
    if (uint32_t r = getSignerInfo(s, si)) return r;
    for (int c = 0; c < certs; ++c) {
      Cert cert;
      if (uint32_t r = getCert(c, cert)) return r;
      if (!si.isMatch(cert)) continue;
      std::unique_ptr<IPublicKey> key = cert.getPublicKey();
      if (!key) return rc::kPkcs7CertNoPublicKey;
      if (si.verifyContent(content, *key) == rc::kOk) {
        certIndex = c;
        return rc::kOk;
      }
    }
  }
  return rc::kGenericFailure;
}

uint32_t Pkcs7::verifyGiven(const BinData& content, const Cert& cert) const {
  const int signers = getNumOfSignerInfo();
  std::unique_ptr<IPublicKey> key;
  for (int s = 0; s < signers; ++s) {
    SignerInfo si;
    if (uint32_t r = getSignerInfo(s, si)) return r;
    if (!si.isMatch(cert)) continue;
    if (!key) key = cert.getPublicKey();
    if (!key) return rc::kPkcs7CertNoPublicKey;
    if (si.verifyContent(content, *key) == rc::kOk) return rc::kOk;
  }
  return rc::kGenericFailure;
}

}  // namespace sigvale
