#pragma once
// Certificate requests signed by any private key (CSP or SKF), and the subject texts they carry.
#include <openssl/x509.h>

#include <cstdint>
#include <string>

#include "core/pki/Csr.h"
#include "core/pki/IPrivateKey.h"

namespace sigvale {

// Builds and signs a PKCS#10 request for key. hashAlg: 0x31 or 0x32 for RSA, 0x21 for SM2.
uint32_t genCsr(const std::u16string& subject, IPrivateKey* key, uint32_t hashAlg, Csr& out);

// Fills name from "CN=Alice, O=Acme, C=CN": pieces split at ",", encoded last to first (the text
// lists the most specific attribute first). Pieces without "=" and attributes OpenSSL does not
// know are skipped.
void parseSubject(const std::string& subject, X509_NAME* name);

}  // namespace sigvale
