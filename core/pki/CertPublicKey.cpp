// Certificate operations that need a public key: the subject key itself and the check of the
// certificate's signature by its issuer.
#include "core/gateway/ResultCodes.h"
#include "core/pki/AlgorithmCodes.h"
#include "core/pki/Cert.h"
#include "core/pki/RSAPublicKey.h"
#include "core/pki/SM2PublicKey.h"

namespace sigvale {

namespace {

// The exact to-be-signed bytes: the first element inside the certificate's outer SEQUENCE.
uint32_t tbsBytes(const BinData& der, BinData& out) {
  const unsigned char* p = der.buf();
  long len = 0;
  int tag = 0;
  int cls = 0;
  if (ASN1_get_object(&p, &len, &tag, &cls, der.len()) & 0x80) return rc::kCertTbsEncodeFailed;
  const unsigned char* tbs = p;
  const long remaining = static_cast<long>(der.len()) - (p - der.buf());
  if (ASN1_get_object(&p, &len, &tag, &cls, remaining) & 0x80) return rc::kCertTbsEncodeFailed;
  const long tbsLen = (p - tbs) + len;
  if (tbsLen <= 0) return rc::kCertTbsEmpty;
  return out.assign(tbs, static_cast<uint32_t>(tbsLen)) ? rc::kOk : rc::kCertTbsEncodeFailed;
}

}  // namespace

std::unique_ptr<IPublicKey> Cert::getPublicKey() const {
  const uint32_t alg = getAlg();
  const unsigned char* bits = nullptr;
  int len = 0;
  if (alg == alg::kKeyNone || !keyBits(bits, len)) return nullptr;
  std::unique_ptr<IPublicKey> key;
  if (alg == alg::kKeySm2) {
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
  if (const uint32_t r = tbsBytes(der, tbs)) return r;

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
