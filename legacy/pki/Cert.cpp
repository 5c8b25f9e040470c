/*
 * Wraps one reference-counted OpenSSL X509 and reads its fields into the legacy server's texts and
 * codes. init parses DER and share adopts an already parsed certificate. Copies take another
 * reference instead of parsing again, and the destructor drops the one held. Each getter first
 * checks for an empty Cert and answers "" or 0. The extension readers decode the extension, take
 * what they need and free the decoded copy before returning. renderCertTime formats validity times
 * by hand from their GeneralizedTime text.
 */
#include "legacy/pki/Cert.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstring>

#include "legacy/pki/Asn1Text.h"
#include "legacy/pki/RSAPublicKey.h"
#include "legacy/pki/SM2PublicKey.h"

namespace sigvale::legacy {

namespace {

// True when each of the first n characters is an ASCII digit; callers check this before twoDigits
// reads those characters.
bool allDigits(const char* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] < '0' || p[i] > '9') return false;
  return true;
}

// Decimal value of two ASCII digits, e.g. "38" gives 38; it does no check of its own.
int twoDigits(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

}  // namespace

std::string renderCertTime(const ASN1_TIME* t) {
  if (t == nullptr) return "";
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // A GeneralizedTime is read as it is: OpenSSL's conversion would drop its fraction.
  std::string s;
  if (ASN1_STRING_type(t) == V_ASN1_GENERALIZEDTIME) {
    s.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(t)), size_t(ASN1_STRING_length(t)));
  } else {
    // A UTCTime is first converted to the four-digit-year form; if the conversion fails the value
    // is reported as bad.
    ASN1_GENERALIZEDTIME* g = ASN1_TIME_to_generalizedtime(t, nullptr);
    if (g == nullptr) return "Bad time value";
    s.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(g)), size_t(ASN1_STRING_length(g)));
    ASN1_GENERALIZEDTIME_free(g);
  }
  // YYYYMMDDHHMMSS[.fraction][Z]
  if (s.size() < 14 || !allDigits(s.data(), 14)) return "Bad time value";
  // Example: "20220105113849Z" gives year 2022, month 1, day 5 and time 11:38:49. Only the month
  // is range-checked, because it indexes kMonths; the day and time fields are printed as they are.
  const int year = twoDigits(s.data()) * 100 + twoDigits(s.data() + 2);
  const int month = twoDigits(s.data() + 4);
  if (month < 1 || month > 12) return "Bad time value";
  size_t fracEnd = 14;
  // A fraction runs from the dot over the digits after it, e.g. "...49.25Z" gives fracEnd 17, and
  // %.*s prints ".25" right after the seconds.
  if (s.size() > 14 && s[14] == '.') {
    fracEnd = 15;
    while (fracEnd < s.size() && s[fracEnd] >= '0' && s[fracEnd] <= '9') ++fracEnd;
  }
  // Only a 'Z' right after the seconds or fraction adds " GMT"; an offset such as "+0800" is left
  // out of the text.
  const bool gmt = fracEnd < s.size() && s[fracEnd] == 'Z';
  char out[50];
  // %2d pads the day with a space, so the example renders as "Jan  5 11:38:49 2022 GMT".
  std::snprintf(out, sizeof out, "%s %2d %02d:%02d:%02d%.*s %d%s", kMonths[month - 1], twoDigits(s.data() + 6),
                twoDigits(s.data() + 8), twoDigits(s.data() + 10), twoDigits(s.data() + 12), int(fracEnd - 14),
                s.data() + 14, year, gmt ? " GMT" : "");
  return out;
}

Cert::~Cert() { X509_free(x509_); }

// Copies share the parsed certificate: a Cert never changes the one it holds (init replaces it),
// and parsing it again costs more than the whole check it is copied for.
Cert::Cert(const Cert& other) : x509_(other.x509_) {
  // The extra reference keeps the X509 alive until both Certs have freed it.
  if (x509_ != nullptr) X509_up_ref(x509_);
}

Cert& Cert::operator=(const Cert& other) {
  if (this != &other) {
    // The reference is taken before the old one is dropped, so assigning a Cert that holds the
    // same X509 never frees it in between.
    if (other.x509_ != nullptr) X509_up_ref(other.x509_);
    X509_free(x509_);
    x509_ = other.x509_;
  }
  return *this;
}

bool Cert::init(const Bytes& der) {
  if (der.empty()) return false;
  const unsigned char* p = der.data();
  // d2i_X509 stops after the first certificate, so trailing bytes in der are ignored; on failure
  // the held certificate stays.
  X509* x = d2i_X509(nullptr, &p, long(der.size()));
  if (x == nullptr) return false;
  X509_free(x509_);
  x509_ = x;
  return true;
}

void Cert::share(X509* x) {
  // Same order as in assignment: the reference is taken first, so sharing the X509 already held
  // keeps it alive.
  X509_up_ref(x);
  X509_free(x509_);
  x509_ = x;
}

Bytes Cert::getDer() const {
  Bytes out;
  if (x509_ == nullptr) return out;
  unsigned char* der = nullptr;
  // i2d_X509 allocates der; it is freed even when encoding fails and der stays null.
  const int n = i2d_X509(x509_, &der);
  if (n > 0) out.assign(der, der + n);
  OPENSSL_free(der);
  return out;
}

std::string Cert::getCertId() const {
  const Bytes der = getDer();
  if (der.empty()) return "";
  unsigned char md[32];
  unsigned int n = 0;
  // SHA-256 gives n = 32, so the id is 64 characters, two per byte, high nibble first.
  if (EVP_Digest(der.data(), der.size(), md, &n, EVP_sha256(), nullptr) != 1) return "";
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned int i = 0; i < n; ++i) {
    out += kHex[md[i] >> 4];
    out += kHex[md[i] & 0xF];
  }
  return out;
}

uint32_t Cert::getVersion() const { return x509_ ? uint32_t(X509_get_version(x509_)) : 0; }

std::string Cert::getSN() const {
  if (x509_ == nullptr) return "";
  return serialHex(X509_get0_serialNumber(x509_));
}

std::string Cert::getNotBefore() const { return x509_ ? renderCertTime(X509_get0_notBefore(x509_)) : ""; }
std::string Cert::getNotAfter() const { return x509_ ? renderCertTime(X509_get0_notAfter(x509_)) : ""; }

uint32_t Cert::getSignAlg() const {
  if (x509_ == nullptr) return 0;
  const X509_ALGOR* alg = nullptr;
  X509_get0_signature(nullptr, &alg, x509_);
  const ASN1_OBJECT* obj = nullptr;
  if (alg != nullptr) X509_ALGOR_get0(&obj, nullptr, nullptr, alg);
  // rfind at position 0 is a prefix test: any signature OID under the SM arc counts as SM2, and
  // any other counts as RSA.
  return dottedOid(obj).rfind("1.2.156.10197.", 0) == 0 ? code::kSigSm2 : code::kSigRsa;
}

uint32_t Cert::getKeyUsage() const {
  if (x509_ == nullptr) return 0;
  auto* bits = static_cast<ASN1_BIT_STRING*>(X509_get_ext_d2i(x509_, NID_key_usage, nullptr, nullptr));
  if (bits == nullptr) return 0;
  // Only the first byte of the bit string is kept, so decipherOnly, which sits in the second byte,
  // never shows; an empty bit string gives 0.
  const uint32_t first = ASN1_STRING_length(bits) > 0 ? ASN1_STRING_get0_data(bits)[0] : 0;
  ASN1_BIT_STRING_free(bits);
  return first;
}

std::string Cert::getCrlUrl() const {
  if (x509_ == nullptr) return "";
  auto* points = static_cast<CRL_DIST_POINTS*>(X509_get_ext_d2i(x509_, NID_crl_distribution_points, nullptr, nullptr));
  if (points == nullptr) return "";
  std::string out;
  const DIST_POINT* dp = sk_DIST_POINT_num(points) > 0 ? sk_DIST_POINT_value(points, 0) : nullptr;
  // distpoint type 0 is the fullName choice. A name relative to the issuer, or a first name that
  // is not a URI, leaves the answer empty even when later points hold a URI.
  if (dp != nullptr && dp->distpoint != nullptr && dp->distpoint->type == 0 &&
      sk_GENERAL_NAME_num(dp->distpoint->name.fullname) > 0) {
    const GENERAL_NAME* gn = sk_GENERAL_NAME_value(dp->distpoint->name.fullname, 0);
    if (gn->type == GEN_URI)
      out.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(gn->d.uniformResourceIdentifier)),
                 size_t(ASN1_STRING_length(gn->d.uniformResourceIdentifier)));
  }
  CRL_DIST_POINTS_free(points);
  return out;
}

std::vector<std::string> Cert::getExtKeyUsage() const {
  std::vector<std::string> out;
  if (x509_ == nullptr) return out;
  auto* eku = static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(x509_, NID_ext_key_usage, nullptr, nullptr));
  if (eku == nullptr) return out;
  for (int i = 0; i < sk_ASN1_OBJECT_num(eku); ++i) out.push_back(dottedOid(sk_ASN1_OBJECT_value(eku, i)));
  EXTENDED_KEY_USAGE_free(eku);
  return out;
}

std::unique_ptr<IPublicKey> Cert::getPublicKey() const {
  if (x509_ == nullptr) return nullptr;
  X509_PUBKEY* spki = X509_get_X509_PUBKEY(x509_);
  ASN1_OBJECT* algOid = nullptr;
  const unsigned char* keyBytes = nullptr;
  int keyLen = 0;
  X509_ALGOR* alg = nullptr;
  // The get0 pointers point into the certificate, so the key bits are copied before they are used.
  if (spki == nullptr || X509_PUBKEY_get0_param(&algOid, &keyBytes, &keyLen, &alg, spki) != 1) return nullptr;
  const Bytes key(keyBytes, keyBytes + keyLen);
  const std::string algText = dottedOid(algOid);
  std::unique_ptr<IPublicKey> out;
  if (algText == "1.2.840.10045.2.1") {
    int paramType = 0;
    const void* param = nullptr;
    X509_ALGOR_get0(nullptr, &paramType, &param, alg);
    // id-ecPublicKey is accepted only with the SM2 curve as its named parameter; other curves and
    // other parameter forms give null.
    if (paramType != V_ASN1_OBJECT || dottedOid(static_cast<const ASN1_OBJECT*>(param)) != "1.2.156.10197.1.301")
      return nullptr;
    out = std::make_unique<SM2PublicKey>();
  } else if (algText == "1.2.840.113549.1.1.1") {
    out = std::make_unique<RSAPublicKey>();
  } else {
    return nullptr;
  }
  // A key that the chosen class cannot load also gives null, never a partly loaded key.
  if (!out->load(key)) return nullptr;
  return out;
}

DistinguishedName Cert::getSubject() const {
  return DistinguishedName(x509_ ? X509_get_subject_name(x509_) : nullptr);
}

DistinguishedName Cert::getIssuer() const {
  return DistinguishedName(x509_ ? X509_get_issuer_name(x509_) : nullptr);
}

}  // namespace sigvale::legacy
