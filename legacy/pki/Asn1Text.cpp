/*
 * Converts OpenSSL ASN.1 values to strings and bytes, answering empty for null input or a failed
 * conversion.
 */
#include "legacy/pki/Asn1Text.h"

#include <openssl/bn.h>
#include <openssl/objects.h>

namespace sigvale::legacy {

std::string serialHex(const ASN1_INTEGER* serial) {
  if (serial == nullptr) return "";
  BIGNUM* bn = ASN1_INTEGER_to_BN(serial, nullptr);
  if (bn == nullptr) return "";
  char* hex = BN_bn2hex(bn);
  std::string out = hex ? hex : "";
  OPENSSL_free(hex);
  BN_free(bn);
  return out;
}

std::string dottedOid(const ASN1_OBJECT* obj) {
  if (obj == nullptr) return "";
  char buf[128] = {};
  // The 1 asks for the numeric form; a result that would not fit in 128 bytes is returned as empty
  // rather than cut.
  const int n = OBJ_obj2txt(buf, sizeof buf, obj, 1);
  return n > 0 && size_t(n) < sizeof buf ? std::string(buf, size_t(n)) : std::string();
}

Bytes octets(const ASN1_STRING* s) {
  if (s == nullptr) return {};
  const unsigned char* d = ASN1_STRING_get0_data(s);
  return Bytes(d, d + ASN1_STRING_length(s));
}

}  // namespace sigvale::legacy
