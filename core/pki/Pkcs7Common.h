#pragma once
// Pieces shared by the PKCS#7 objects, the CRL and their builders: owners of the PKCS#7 structures,
// issuer-and-serial matching and the text forms of serial numbers and object identifiers.
#include <openssl/pkcs7.h>

#include <string>

#include "core/pki/Cert.h"
#include "core/pki/OsslPtr.h"

namespace sigvale {

using Pkcs7Ptr = OsslPtr<PKCS7, PKCS7_free>;
using SignerInfoPtr = OsslPtr<PKCS7_SIGNER_INFO, PKCS7_SIGNER_INFO_free>;
using RecipInfoPtr = OsslPtr<PKCS7_RECIP_INFO, PKCS7_RECIP_INFO_free>;
using EncContentPtr = OsslPtr<PKCS7_ENC_CONTENT, PKCS7_ENC_CONTENT_free>;
using Asn1ObjectPtr = OsslPtr<ASN1_OBJECT, ASN1_OBJECT_free>;
using OctetStringPtr = OsslPtr<ASN1_OCTET_STRING, ASN1_OCTET_STRING_free>;

// A serial number as two upper-case hex digits per byte without leading zero bytes, "0" for zero
// (the form Cert::getSN gives); "" when it cannot be read.
std::u16string serialHex(const ASN1_INTEGER* serial);

// True when the serial number equals the certificate's (as getSN texts would) and the issuer
// names compare equal under OpenSSL's name comparison.
bool issuerSerialMatches(const PKCS7_ISSUER_AND_SERIAL* ias, const Cert& cert);
// Copies the certificate's issuer name and serial number into ias.
bool setIssuerSerial(PKCS7_ISSUER_AND_SERIAL* ias, X509* cert);

// Dotted text of an object identifier; "" for none.
std::string oidText(const ASN1_OBJECT* obj);
// Sets an algorithm identifier from dotted OID text with a NULL parameter (or none).
bool setAlgorithm(X509_ALGOR* alg, const char* oid, bool nullParam);

}  // namespace sigvale
