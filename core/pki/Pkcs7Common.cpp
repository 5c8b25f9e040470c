/*
 * Helpers shared by the message wrappers. serialHex renders serials in the certificate form, and
 * issuerSerialMatches finds the certificate that a signer or recipient names. setIssuerSerial and
 * setAlgorithm fill fields of structures being built, and oidText gives dotted text.
 */
#include "core/pki/Pkcs7Common.h"

#include "platform/text/Utf.h"

namespace sigvale {

std::u16string serialHex(const ASN1_INTEGER* serial) {
  if (serial == nullptr) return {};
  // V_ASN1_INTEGER marks a non-negative value; negative serials take the big-number path below,
  // whose hex text starts with a minus sign.
  if (ASN1_STRING_type(serial) == V_ASN1_INTEGER) {
    // Positive: the magnitude bytes are at hand, no big-number round trip (long CRLs).
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    const unsigned char* p = ASN1_STRING_get0_data(serial);
    int n = ASN1_STRING_length(serial);
    while (n > 0 && *p == 0) ++p, --n;
    if (n == 0) return u"0";
    std::u16string out;
    out.reserve(static_cast<size_t>(n) * 2);
    for (int i = 0; i < n; ++i) {
      out.push_back(kDigits[p[i] >> 4]);
      out.push_back(kDigits[p[i] & 0x0F]);
    }
    return out;
  }
  BignumPtr bn(ASN1_INTEGER_to_BN(serial, nullptr));
  if (!bn) return {};
  OsslStr hex(BN_bn2hex(bn.get()));
  return hex ? text::toU16(hex.get()) : std::u16string();
}

bool issuerSerialMatches(const PKCS7_ISSUER_AND_SERIAL* ias, const Cert& cert) {
  if (ias == nullptr || ias->issuer == nullptr || ias->serial == nullptr || cert.empty()) return false;
  // Equal values are exactly the serials whose hexadecimal texts are equal.
  if (ASN1_INTEGER_cmp(ias->serial, X509_get0_serialNumber(cert.x509())) != 0) return false;
  return X509_NAME_cmp(ias->issuer, X509_get_issuer_name(cert.x509())) == 0;
}

bool setIssuerSerial(PKCS7_ISSUER_AND_SERIAL* ias, X509* cert) {
  // X509_NAME_set stores its own copy of the name, so ias does not point into the certificate.
  if (X509_NAME_set(&ias->issuer, X509_get_issuer_name(cert)) != 1) return false;
  ASN1_INTEGER* serial = ASN1_INTEGER_dup(X509_get0_serialNumber(cert));
  if (serial == nullptr) return false;
  // The old serial is freed only once its replacement exists, so a failed copy leaves the old
  // serial in place.
  ASN1_INTEGER_free(ias->serial);
  ias->serial = serial;
  return true;
}

std::string oidText(const ASN1_OBJECT* obj) {
  if (obj == nullptr) return {};
  char buf[128] = {0};
  // The last argument 1 asks for the numeric dotted form, never a short name.
  const int n = OBJ_obj2txt(buf, sizeof buf, obj, 1);
  // Longer identifiers are cut: none of the ones this library compares comes near the limit.
  return n > 0 ? std::string(buf) : std::string();
}

bool setAlgorithm(X509_ALGOR* alg, const char* oid, bool nullParam) {
  ASN1_OBJECT* obj = OBJ_txt2obj(oid, 1);
  if (obj == nullptr) return false;
  // On success the algorithm owns obj, and V_ASN1_UNDEF omits the parameter; on failure obj still
  // belongs here and is freed.
  if (X509_ALGOR_set0(alg, obj, nullParam ? V_ASN1_NULL : V_ASN1_UNDEF, nullptr) != 1) {
    ASN1_OBJECT_free(obj);
    return false;
  }
  return true;
}

}  // namespace sigvale
