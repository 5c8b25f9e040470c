// Certificate operations that need a public key: the subject key itself and the check of the
// certificate's signature by its issuer.
#include "core/gateway/ResultCodes.h"
#include "core/pki/AlgorithmCodes.h"
#include "core/pki/Cert.h"
#include "core/pki/RSAPublicKey.h"
#include "core/pki/SM2PublicKey.h"
#include "core/pki/SignedDer.h"

namespace sigvale {

namespace {
constexpr int kSm2PointLen = 65;
}  // namespace

std::unique_ptr<IPublicKey> Cert::getPublicKey() const {
  // The key family by its identifiers only: the key's own init refuses bits that do not load, so
  // decoding them twice (as getAlg does to tell the RSA sizes) would only cost time.
  const unsigned char* bits = nullptr;
  int len = 0;
  const uint32_t alg = keyFamily(bits, len);
  if (alg == alg::kKeyNone || bits == nullptr) return nullptr;
  std::unique_ptr<IPublicKey> key;
  if (alg == alg::kKeySm2) {
    // A certificate's SM2 key is an uncompressed point; the longer forms SM2PublicKey also
    // reads are key blobs, not key bits (the certificate then reports no key algorithm either).
    if (len != kSm2PointLen) return nullptr;
    key = std::make_unique<SM2PublicKey>();
  } else {
    key = std::make_unique<RSAPublicKey>();
  }
  if (key->init(BinData(bits, static_cast<uint32_t>(len))) != rc::kOk) return nullptr;
  return key;
}

uint32_t Cert::verifyBy(const Cert& issuer) const {
  if (!x509_) return rc::kCertEmpty;
  BinData der;
  BinData tbs;
  if (getDer(der) != rc::kOk) return rc::kCertTbsEncodeFailed;
  if (!tbsPartOf(der, tbs)) return rc::kCertTbsEncodeFailed;

  uint32_t hashAlg = 0;
  switch (getSignAlg()) {
    case alg::kSigSm3WithSm2: hashAlg = alg::kHashSm3; break;
    case alg::kSigSha1WithRsa: hashAlg = alg::kHashSha1; break;
    case alg::kSigSha256WithRsa: hashAlg = alg::kHashSha256; break;
    default: return rc::kGenericFailure;
  }
  const std::unique_ptr<IPublicKey> key = issuer.getPublicKey();
  if (!key) return rc::kCertNoIssuerKey;

  const ASN1_BIT_STRING* sig = nullptr;
  X509_get0_signature(&sig, nullptr, x509_.get());
  if (sig == nullptr) return rc::kGenericFailure;
  const BinData signature(ASN1_STRING_get0_data(sig), static_cast<uint32_t>(ASN1_STRING_length(sig)));
  return key->verify(tbs, hashAlg, signature);
}

}  // namespace sigvale
