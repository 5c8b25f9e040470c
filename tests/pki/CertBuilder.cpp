/*
 * Builds test X.509 certificates through the OpenSSL API. The constructor creates a version 3
 * certificate with serial 1, an issuer CN, a one-day validity window and a process-wide RSA key.
 * The chainable setters modify that same X509, and der() signs it with the RSA key and encodes it,
 * so every setter must run before der(). freshSm2Point separately makes an encoded SM2 public
 * point.
 */
#include "tests/pki/CertBuilder.h"

#include <openssl/core_names.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace sigvale::test {

namespace {

EVP_PKEY* sharedRsaKey() {
  // Generated once on first use, shared by every builder and never freed.
  static EVP_PKEY* key = EVP_RSA_gen(1024);
  return key;
}

}  // namespace

CertBuilder::CertBuilder() : x_(X509_new()), key_(sharedRsaKey()) {
  // X.509 version values start at 0, so 2 marks a v3 certificate.
  X509_set_version(x_, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x_), 1);
  X509_NAME_add_entry_by_txt(X509_get_issuer_name(x_), "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("Builder CA"), -1, -1, 0);
  X509_gmtime_adj(X509_getm_notBefore(x_), 0);
  // 86400 seconds, so the certificate is valid for one day from now.
  X509_gmtime_adj(X509_getm_notAfter(x_), 86400);
  X509_set_pubkey(x_, key_);
}

// Frees only the certificate; key_ is the shared static key and must outlive every builder.
CertBuilder::~CertBuilder() { X509_free(x_); }

CertBuilder& CertBuilder::serial(long value) {
  ASN1_INTEGER_set(X509_get_serialNumber(x_), value);
  return *this;
}

CertBuilder& CertBuilder::subjectEntry(const std::string& field, const std::string& utf8Value) {
  // Passing the size instead of -1 keeps embedded NUL octets, which a strlen-based length would
  // cut off.
  X509_NAME_add_entry_by_txt(X509_get_subject_name(x_), field.c_str(), MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(utf8Value.data()), int(utf8Value.size()), -1, 0);
  return *this;
}

CertBuilder& CertBuilder::subjectEntryOfType(const std::string& field, int type, const std::string& octets) {
  X509_NAME_add_entry_by_txt(X509_get_subject_name(x_), field.c_str(), type,
                             reinterpret_cast<const unsigned char*>(octets.data()), int(octets.size()), -1, 0);
  return *this;
}

CertBuilder& CertBuilder::extension(const std::string& oid, const std::string& content) {
  // With 1, OBJ_txt2obj accepts only the dotted numeric form, so the oid must be given as digits.
  ASN1_OBJECT* obj = OBJ_txt2obj(oid.c_str(), 1);
  ASN1_OCTET_STRING* value = ASN1_OCTET_STRING_new();
  ASN1_OCTET_STRING_set(value, reinterpret_cast<const unsigned char*>(content.data()), int(content.size()));
  // Created non-critical, with content as the raw extension value.
  X509_EXTENSION* ext = X509_EXTENSION_create_by_OBJ(nullptr, obj, 0, value);
  X509_add_ext(x_, ext, -1);
  X509_EXTENSION_free(ext);
  ASN1_OCTET_STRING_free(value);
  ASN1_OBJECT_free(obj);
  return *this;
}

CertBuilder& CertBuilder::ecKey(const std::string& curveOid, const std::string& keyBits) {
  X509_PUBKEY* pub = X509_get_X509_PUBKEY(x_);
  auto* bits = static_cast<unsigned char*>(OPENSSL_malloc(keyBits.size()));
  std::copy(keyBits.begin(), keyBits.end(), bits);
  // set0 hands both OIDs and the bits buffer to the public key, so none are freed here. The
  // certificate is still signed with key_, which no longer matches its subject key.
  X509_PUBKEY_set0_param(pub, OBJ_txt2obj("1.2.840.10045.2.1", 1), V_ASN1_OBJECT,
                         OBJ_txt2obj(curveOid.c_str(), 1), bits, int(keyBits.size()));
  return *this;
}

std::string CertBuilder::der() {
  // Signs again on every call, so setters used between two der() calls change the second result.
  if (X509_sign(x_, key_, EVP_sha256()) <= 0) throw std::runtime_error("X509_sign failed");
  unsigned char* out = nullptr;
  const int len = i2d_X509(x_, &out);
  if (len <= 0) throw std::runtime_error("i2d_X509 failed");
  std::string der(reinterpret_cast<char*>(out), size_t(len));
  OPENSSL_free(out);
  return der;
}

std::string freshSm2Point() {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2");
  unsigned char buf[128];
  size_t len = 0;
  // Writes the encoded public point into buf and its length into len.
  EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, buf, sizeof buf, &len);
  EVP_PKEY_free(key);
  return std::string(reinterpret_cast<char*>(buf), len);
}

}  // namespace sigvale::test
