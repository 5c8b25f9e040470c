#pragma once
// Builds and signs a PKCS#10 request with any private key (CSP or token), and parses the subject
// texts of enrolment requests. Shared by the CSP and the SKF request handlers.
#include <openssl/x509.h>

#include <cstdint>
#include <string>

#include "core/pki/Csr.h"
#include "core/pki/IPrivateKey.h"

namespace sigvale {

// subject: "CN=Alice, O=Acme, C=CN" (most specific first; encoded in reverse order), or a text
// without "=" that becomes the one commonName. hashAlg: 0x31/0x32 for RSA, 0x21 for SM2.
uint32_t genCsr(const std::u16string& subject, IPrivateKey* key, uint32_t hashAlg, Csr& out);

// Fills name from a subject text with "="; unknown attributes and pieces without "=" are skipped.
void parseSubject(const std::string& subjectUtf8, X509_NAME* name);

}  // namespace sigvale
