/*
 * Thin helpers over OpenSSL's PKCS#7 structures. parse and encode move DER in and out of a PKCS7
 * owned by Pkcs7Ptr. setAlgorithm fills an AlgorithmIdentifier, and setIssuerAndSerial copies a
 * certificate's issuer and serial into a SignerInfo field.
 */
#include "legacy/pki/Pkcs7Parts.h"

#include <openssl/objects.h>

namespace sigvale::legacy::p7 {

Pkcs7Ptr parse(const Bytes& der) {
  if (der.empty()) return nullptr;
  const unsigned char* p = der.data();
  Pkcs7Ptr p7(d2i_PKCS7(nullptr, &p, long(der.size())));
  // d2i_PKCS7 advances p past what it read, so p short of the end means trailing bytes; the
  // unique_ptr then frees the parsed message.
  if (!p7 || p != der.data() + der.size()) return nullptr;
  return p7;
}

bool encode(PKCS7* p7, Bytes& out) {
  out.clear();
  unsigned char* der = nullptr;
  const int n = i2d_PKCS7(p7, &der);
  if (n <= 0) return false;
  out.assign(der, der + n);
  OPENSSL_free(der);
  return true;
}

bool setAlgorithm(X509_ALGOR* alg, ASN1_OBJECT* obj, int paramType, void* param) {
  // X509_ALGOR_set0 takes obj only on success, so obj is freed here on every failure; in the
  // string overload an unreadable OID gives a null obj and false.
  if (alg == nullptr || obj == nullptr || X509_ALGOR_set0(alg, obj, paramType, param) != 1) {
    ASN1_OBJECT_free(obj);
    return false;
  }
  return true;
}

bool setAlgorithm(X509_ALGOR* alg, const std::string& dottedOid, int paramType, void* param) {
  return setAlgorithm(alg, OBJ_txt2obj(dottedOid.c_str(), 1), paramType, param);
}

bool setIssuerAndSerial(PKCS7_ISSUER_AND_SERIAL* ias, const Cert& cert) {
  if (ias == nullptr || cert.empty()) return false;
  X509* x = const_cast<X509*>(cert.x509());
  if (X509_NAME_set(&ias->issuer, X509_get_issuer_name(x)) != 1) return false;
  ASN1_INTEGER* serial = ASN1_INTEGER_dup(X509_get0_serialNumber(x));
  if (serial == nullptr) return false;
  // The old serial is freed only after the copy succeeded, so a failed duplicate leaves ias with
  // its previous serial.
  ASN1_INTEGER_free(ias->serial);
  ias->serial = serial;
  return true;
}

}  // namespace sigvale::legacy::p7
