/*
 * Wraps one parsed X.509 certificate and reads its encoding, identifier, serial, validity, names
 * and algorithm codes. The only state is an owned X509 pointer, filled by init and deep-copied by
 * copy construction and assignment. Every getter first checks that pointer and answers kCertEmpty,
 * 0 or kKeyNone when it is empty. Algorithm codes come from comparing dotted identifiers with
 * fixed strings. The key code also inspects the key bytes: RSA keys are sized by decoding their
 * modulus, and SM2 keys must form a valid curve point.
 */
#include "core/pki/Cert.h"

#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <cstring>

#include "core/gateway/Base64.h"
#include "core/gateway/ResultCodes.h"
#include "core/pki/AlgorithmCodes.h"
#include "core/pki/CertCache.h"
#include "core/pki/CertTime.h"
#include "core/pki/SM2PublicKey.h"
#include "platform/text/Utf.h"

namespace sigvale {

namespace {

// Object identifiers the algorithm codes are decided on (dotted digits, never the table's names,
// which the SM identifiers change).
constexpr const char* kOidSm3WithSm2 = "1.2.156.10197.1.501";
constexpr const char* kOidSha1WithRsa = "1.2.840.113549.1.1.5";
constexpr const char* kOidRsaEncryption = "1.2.840.113549.1.1.1";
constexpr const char* kOidSha256WithRsa = "1.2.840.113549.1.1.11";
constexpr const char* kOidEcPublicKey = "1.2.840.10045.2.1";
constexpr const char* kOidSm2Curve = "1.2.156.10197.1.301";

// Zero matches none of the alg::kSig codes, so callers can tell "unknown" apart.
constexpr uint32_t kUnknownSignAlg = 0;

std::string dotted(const ASN1_OBJECT* obj) {
  char buf[128] = {0};
  // With the last argument 1, OBJ_obj2txt always writes numeric form, never a table name.
  OBJ_obj2txt(buf, sizeof buf, obj, 1);
  return buf;
}

// Modulus length of a PKCS#1 RSAPublicKey, 0 when the bytes are not one.
int rsaModulusBytes(const unsigned char* p, int len) {
  using RsaPtr = OsslPtr<RSA, RSA_free>;
  // d2i advances only the local copy of p. RSA_size gives modulus bytes; a 2048-bit key gives 256.
  RsaPtr rsa(d2i_RSAPublicKey(nullptr, &p, len));
  return rsa ? RSA_size(rsa.get()) : 0;
}

// Key bits that form an uncompressed point on the SM2 curve.
bool isSm2Point(const unsigned char* bits, int len) {
  // 65 bytes is the 0x04 prefix plus 32-byte X and Y coordinates. SM2PublicKey::init then checks
  // that the point is valid.
  if (bits == nullptr || len != 65 || bits[0] != 0x04) return false;
  SM2PublicKey key;
  return key.init(BinData(bits, 65)) == rc::kOk;
}

}  // namespace

Cert::Cert(const Cert& other) : x509_(other.x509_ ? X509_dup(other.x509_.get()) : nullptr) {}

Cert& Cert::operator=(const Cert& other) {
  // The source is duplicated before the old certificate is released, and self-assignment is
  // skipped.
  if (this != &other) x509_.reset(other.x509_ ? X509_dup(other.x509_.get()) : nullptr);
  return *this;
}

uint32_t Cert::init(const BinData& der) { return init(der.buf(), der.len()); }

uint32_t Cert::init(const unsigned char* der, size_t len) {
  // Clearing first means a failed init leaves the object empty rather than holding the previous
  // certificate.
  x509_.reset();
  // The cap keeps the length within the int range that OpenSSL decoders take.
  if (der == nullptr || len == 0 || len > 0x7FFFFFFF) return rc::kGenericFailure;
  x509_.reset(parseCertShared(der, len));
  return x509_ ? rc::kOk : rc::kGenericFailure;
}

uint32_t Cert::getDer(BinData& out) const {
  out.clear();
  if (!x509_) return rc::kCertEmpty;
  return derOf(x509_.get(), i2d_X509, out) ? rc::kOk : rc::kCertEncodeFailed;
}

uint32_t Cert::getB64(std::string& out) const {
  out.clear();
  BinData der;
  if (uint32_t r = getDer(der)) return r;
  out = b64Encode(der);
  return rc::kOk;
}

uint32_t Cert::getB64(std::u16string& out) const {
  std::string narrow;
  // On failure getB64 has cleared narrow, so out also ends empty.
  const uint32_t r = getB64(narrow);
  out = text::toU16(narrow);
  return r;
}

uint32_t Cert::getCertId(std::string& out) const {
  out.clear();
  BinData der;
  if (uint32_t r = getDer(der)) return r;
  // The identifier is the SHA-256 of the DER encoding as 64 upper-case hex digits, high nibble
  // first; for example, byte 0x3A becomes "3A".
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(der.buf(), der.len(), md);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (unsigned char b : md) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
  return rc::kOk;
}

uint32_t Cert::getCertId(std::u16string& out) const {
  std::string narrow;
  const uint32_t r = getCertId(narrow);
  out = text::toU16(narrow);
  return r;
}

// OpenSSL's version is zero-based, so v3 gives 2. An empty object's 0 looks the same as v1.
uint32_t Cert::getVersion() const { return x509_ ? static_cast<uint32_t>(X509_get_version(x509_.get())) : 0; }

uint32_t Cert::getSN(std::u16string& out) const {
  out.clear();
  if (!x509_) return rc::kCertEmpty;
  BignumPtr bn(ASN1_INTEGER_to_BN(X509_get0_serialNumber(x509_.get()), nullptr));
  if (!bn) return rc::kGenericFailure;
  // Two upper-case digits per byte, no leading zero bytes, "0" for zero, "-" when negative.
  OsslStr hex(BN_bn2hex(bn.get()));
  if (!hex) return rc::kGenericFailure;
  out = text::toU16(hex.get());
  return rc::kOk;
}

uint32_t Cert::getSignAlg() const {
  if (!x509_) return kUnknownSignAlg;
  const X509_ALGOR* sigAlg = nullptr;
  // This reads the outer signatureAlgorithm, not the one inside the TBS part.
  X509_get0_signature(nullptr, &sigAlg, x509_.get());
  if (sigAlg == nullptr) return kUnknownSignAlg;
  const ASN1_OBJECT* obj = nullptr;
  X509_ALGOR_get0(&obj, nullptr, nullptr, sigAlg);
  const std::string oid = dotted(obj);
  if (oid == kOidSm3WithSm2) return alg::kSigSm3WithSm2;
  // A bare rsaEncryption identifier is also treated as SHA-1 with RSA.
  if (oid == kOidSha1WithRsa || oid == kOidRsaEncryption) return alg::kSigSha1WithRsa;
  if (oid == kOidSha256WithRsa) return alg::kSigSha256WithRsa;
  return kUnknownSignAlg;
}

// bits and len point into the certificate and stay valid only while x509_ holds it. RSA keys come
// back as the placeholder kKeyRsaOther, to be refined by getAlg.
uint32_t Cert::keyFamily(const unsigned char*& bits, int& len) const {
  bits = nullptr;
  len = 0;
  X509_PUBKEY* pub = x509_ ? X509_get_X509_PUBKEY(x509_.get()) : nullptr;
  ASN1_OBJECT* keyAlg = nullptr;
  X509_ALGOR* params = nullptr;
  if (pub == nullptr || X509_PUBKEY_get0_param(&keyAlg, &bits, &len, &params, pub) != 1) return alg::kKeyNone;
  const std::string oid = dotted(keyAlg);
  if (oid == kOidRsaEncryption) return alg::kKeyRsaOther;
  if (oid == kOidEcPublicKey && params != nullptr) {
    int paramType = 0;
    const void* paramValue = nullptr;
    X509_ALGOR_get0(nullptr, &paramType, &paramValue, params);
    // The parameters must name a curve by identifier; explicit curve parameters or other curves
    // give kKeyNone.
    if (paramType == V_ASN1_OBJECT && dotted(static_cast<const ASN1_OBJECT*>(paramValue)) == kOidSm2Curve) {
      return alg::kKeySm2;
    }
  }
  return alg::kKeyNone;
}

uint32_t Cert::getAlg() const {
  const unsigned char* bits = nullptr;
  int bitsLen = 0;
  switch (keyFamily(bits, bitsLen)) {
    case alg::kKeyRsaOther:
      // Sizes map 128, 256 and 512 bytes to the codes for 1024, 2048 and 4096 bits. A 3072-bit key
      // has 384 bytes and gets kKeyRsaOther; undecodable bytes get kKeyNone.
      switch (rsaModulusBytes(bits, bitsLen)) {
        case 0: return alg::kKeyNone;
        case 128: return alg::kKeyRsa1024;
        case 256: return alg::kKeyRsa2048;
        case 512: return alg::kKeyRsa4096;
        default: return alg::kKeyRsaOther;
      }
    case alg::kKeySm2:
      return isSm2Point(bits, bitsLen) ? alg::kKeySm2 : alg::kKeyNone;
    default:
      return alg::kKeyNone;
  }
}

int64_t Cert::getNotBefore() const { return x509_ ? asn1TimeToEpoch(X509_get0_notBefore(x509_.get())) : 0; }

int64_t Cert::getNotAfter() const { return x509_ ? asn1TimeToEpoch(X509_get0_notAfter(x509_.get())) : 0; }

uint32_t Cert::getSubject(DistinguishedName& out) const {
  if (!x509_) return rc::kCertEmpty;
  // The code returned is the distinguished name's own.
  return out.init(X509_get_subject_name(x509_.get()));
}

uint32_t Cert::getIssuer(DistinguishedName& out) const {
  if (!x509_) return rc::kCertEmpty;
  return out.init(X509_get_issuer_name(x509_.get()));
}

}  // namespace sigvale
