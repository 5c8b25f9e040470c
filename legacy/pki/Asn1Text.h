#pragma once
// Texts and bytes of OpenSSL ASN.1 values as the legacy objects show them.
#include <openssl/asn1.h>

#include <string>

#include "legacy/pki/LegacyAlg.h"

namespace sigvale::legacy {

// Upper-case hexadecimal, two digits per byte, no leading zero bytes; "0" for zero, a leading
// minus sign for a negative number; "" for null.
std::string serialHex(const ASN1_INTEGER* serial);
// Dotted form of an object ("" for null).
std::string dottedOid(const ASN1_OBJECT* obj);
// The content bytes of a string.
Bytes octets(const ASN1_STRING* s);

}  // namespace sigvale::legacy
