#include "core/pki/Cert.h"

#include <openssl/ec.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <cstring>

#include "core/gateway/Base64.h"
#include "core/gateway/ResultCodes.h"
#include "core/pki/CertAlgCodes.h"
#include "core/pki/CertTime.h"
#include "platform/text/Utf.h"

namespace sigvale {

namespace {

std::string dotted(const ASN1_OBJECT* obj) {
  char buf[128] = {0};
  OBJ_obj2txt(buf, sizeof buf, obj, 1);
  return buf;
}

// Modulus length of a PKCS#1 RSAPublicKey, 0 when the bytes are not one.
int rsaModulusBytes(const unsigned char* p, int len) {
  using RsaPtr = OsslPtr<RSA, RSA_free>;
  RsaPtr rsa(d2i_RSAPublicKey(nullptr, &p, len));
  return rsa ? RSA_size(rsa.get()) : 0;
}

// Key bits that form an uncompressed point on the SM2 curve.
bool isSm2Point(const unsigned char* bits, int len) {
  if (bits == nullptr || len != 65 || bits[0] != 0x04) return false;
  using GroupPtr = OsslPtr<EC_GROUP, EC_GROUP_free>;
  using PointPtr = OsslPtr<EC_POINT, EC_POINT_free>;
  GroupPtr group(EC_GROUP_new_by_curve_name(NID_sm2));
  PointPtr point(group ? EC_POINT_new(group.get()) : nullptr);
  return point && EC_POINT_oct2point(group.get(), point.get(), bits, size_t(len), nullptr) == 1 &&
         EC_POINT_is_on_curve(group.get(), point.get(), nullptr) == 1;
}

}  // namespace

Cert::Cert(const Cert& other) : x509_(other.x509_ ? X509_dup(other.x509_.get()) : nullptr) {}

Cert& Cert::operator=(const Cert& other) {
  if (this != &other) x509_.reset(other.x509_ ? X509_dup(other.x509_.get()) : nullptr);
  return *this;
}

uint32_t Cert::init(const BinData& der) { return init(der.buf(), der.len()); }

uint32_t Cert::init(const unsigned char* der, size_t len) {
  x509_.reset();
  if (der == nullptr || len == 0 || len > 0x7FFFFFFF) return rc::kGenericFailure;
  const unsigned char* p = der;
  x509_.reset(d2i_X509(nullptr, &p, static_cast<long>(len)));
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
  const uint32_t r = getB64(narrow);
  out = text::toU16(narrow);
  return r;
}

uint32_t Cert::getCertId(std::string& out) const {
  out.clear();
  BinData der;
  if (uint32_t r = getDer(der)) return r;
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
  if (!x509_) return alg::kNone;
  const X509_ALGOR* sigAlg = nullptr;
  X509_get0_signature(nullptr, &sigAlg, x509_.get());
  if (sigAlg == nullptr) return alg::kNone;
  const ASN1_OBJECT* obj = nullptr;
  X509_ALGOR_get0(&obj, nullptr, nullptr, sigAlg);
  const std::string oid = dotted(obj);
  if (oid == alg::kOidSM3WithSM2) return alg::kSM3WithSM2;
  if (oid == alg::kOidSha1WithRsa || oid == alg::kOidRsaEncryption) return alg::kSHA1WithRSA;
  if (oid == alg::kOidSha256WithRsa) return alg::kSHA256WithRSA;
  return alg::kNone;
}

uint32_t Cert::getAlg() const {
  if (!x509_) return alg::kNone;
  X509_PUBKEY* pub = X509_get_X509_PUBKEY(x509_.get());
  ASN1_OBJECT* keyAlg = nullptr;
  const unsigned char* bits = nullptr;
  int bitsLen = 0;
  X509_ALGOR* params = nullptr;
  if (pub == nullptr || X509_PUBKEY_get0_param(&keyAlg, &bits, &bitsLen, &params, pub) != 1) return alg::kNone;
  const std::string oid = dotted(keyAlg);
  if (oid == alg::kOidRsaEncryption) {
    switch (rsaModulusBytes(bits, bitsLen)) {
      case 0: return alg::kNone;
      case 128: return alg::kRSA1024;
      case 256: return alg::kRSA2048;
      case 512: return alg::kRSA4096;
      default: return alg::kRSA;
    }
  }
  if (oid == alg::kOidEcPublicKey && params != nullptr) {
    int paramType = 0;
    const void* paramValue = nullptr;
    X509_ALGOR_get0(nullptr, &paramType, &paramValue, params);
    if (paramType == V_ASN1_OBJECT && dotted(static_cast<const ASN1_OBJECT*>(paramValue)) == alg::kOidSM2Curve &&
        isSm2Point(bits, bitsLen)) {
      return alg::kSM2;
    }
  }
  return alg::kNone;
}

int64_t Cert::getNotBefore() const { return x509_ ? asn1TimeToEpoch(X509_get0_notBefore(x509_.get())) : 0; }

int64_t Cert::getNotAfter() const { return x509_ ? asn1TimeToEpoch(X509_get0_notAfter(x509_.get())) : 0; }

uint32_t Cert::getSubject(DistinguishedName& out) const {
  if (!x509_) return rc::kCertEmpty;
  return out.init(X509_get_subject_name(x509_.get()));
}

uint32_t Cert::getIssuer(DistinguishedName& out) const {
  if (!x509_) return rc::kCertEmpty;
  return out.init(X509_get_issuer_name(x509_.get()));
}

}  // namespace sigvale
