// Signature checks of signed data against the embedded certificates or a given one.
#include "core/gateway/ResultCodes.h"
#include "core/pki/Cert.h"
#include "core/pki/Pkcs7.h"

namespace sigvale {

// Needs embedded certificates, a signer list and attached content; for detached data getContent
// fails with kPkcs7NoContent.
uint32_t Pkcs7::verify(int& certIndex) const {
  certIndex = -1;
  if (!hasCerts() || getNumOfSignerInfo() < 0) return rc::kPkcs7NoCertsOrSigners;
  BinData content;
  if (uint32_t r = getContent(content)) return r;
  return verifyEmbedded(content, certIndex);
}

// Same preconditions as verify, except that the caller supplies the content.
uint32_t Pkcs7::verifyDetached(const BinData& content, int& certIndex) const {
  certIndex = -1;
  if (!hasCerts() || getNumOfSignerInfo() < 0) return rc::kPkcs7NoCertsOrSigners;
  return verifyEmbedded(content, certIndex);
}

// Embedded certificates are not needed here, only a signer list and attached content.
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
// The message's own signer infos are read in place: a copy per signer costs more than the check.
uint32_t Pkcs7::verifyEmbedded(const BinData& content, int& certIndex) const {
  // signedData is non-null here, since every caller first saw getNumOfSignerInfo return at least
  // 0.
  const STACK_OF(PKCS7_SIGNER_INFO)* signers = signedData()->signer_info;
  const int certs = getNumOfCert();
  for (int s = 0; s < sk_PKCS7_SIGNER_INFO_num(signers); ++s) {
    const PKCS7_SIGNER_INFO* si = sk_PKCS7_SIGNER_INFO_value(signers, s);
    for (int c = 0; c < certs; ++c) {
      Cert cert;
      // A certificate that cannot be copied ends the whole check instead of being skipped.
      if (uint32_t r = getCert(c, cert)) return r;
      if (si == nullptr || !issuerSerialMatches(si->issuer_and_serial, cert)) continue;
      std::unique_ptr<IPublicKey> key = cert.getPublicKey();
      // A matching certificate without a usable public key stops the search rather than moving on
      // to the next one.
      if (!key) return rc::kPkcs7CertNoPublicKey;
      if (verifySignerContent(si, content, *key) == rc::kOk) {
        // certIndex is set only on success and stays -1 otherwise.
        certIndex = c;
        return rc::kOk;
      }
    }
  }
  return rc::kGenericFailure;
}

uint32_t Pkcs7::verifyGiven(const BinData& content, const Cert& cert) const {
  const STACK_OF(PKCS7_SIGNER_INFO)* signers = signedData()->signer_info;
  std::unique_ptr<IPublicKey> key;
  for (int s = 0; s < sk_PKCS7_SIGNER_INFO_num(signers); ++s) {
    const PKCS7_SIGNER_INFO* si = sk_PKCS7_SIGNER_INFO_value(signers, s);
    if (si == nullptr || !issuerSerialMatches(si->issuer_and_serial, cert)) continue;
    // The key is built once, and only when some signer names the certificate.
    if (!key) key = cert.getPublicKey();
    if (!key) return rc::kPkcs7CertNoPublicKey;
    // A failed check moves on, since another signer info may name the same certificate.
    if (verifySignerContent(si, content, *key) == rc::kOk) return rc::kOk;
  }
  return rc::kGenericFailure;
}

}  // namespace sigvale
