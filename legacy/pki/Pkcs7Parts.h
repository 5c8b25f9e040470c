#pragma once
// Small pieces shared by the signed and enveloped message code: OpenSSL PKCS#7 ownership,
// algorithm identifiers by dotted OID, issuer-and-serial fields, DER in and out.
#include <openssl/pkcs7.h>

#include <memory>
#include <string>

#include "legacy/pki/Asn1Text.h"
#include "legacy/pki/Cert.h"

namespace sigvale::legacy::p7 {

struct Pkcs7Free {
  void operator()(PKCS7* p) const { PKCS7_free(p); }
};
using Pkcs7Ptr = std::unique_ptr<PKCS7, Pkcs7Free>;

// Parses a whole DER ContentInfo; null on any error or trailing bytes.
Pkcs7Ptr parse(const Bytes& der);
// DER of the ContentInfo; false (out empty) on failure.
bool encode(PKCS7* p7, Bytes& out);
// Sets alg to the object with the given parameter type and value (ownership of value passes).
bool setAlgorithm(X509_ALGOR* alg, ASN1_OBJECT* obj, int paramType, void* param);
bool setAlgorithm(X509_ALGOR* alg, const std::string& dottedOid, int paramType, void* param);
// Fills issuerAndSerialNumber from the certificate.
bool setIssuerAndSerial(PKCS7_ISSUER_AND_SERIAL* ias, const Cert& cert);

}  // namespace sigvale::legacy::p7
