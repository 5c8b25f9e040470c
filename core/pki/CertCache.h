#pragma once
// Recently parsed certificates, shared by reference: a client that signs again and again with one
// certificate sends the same bytes each time, and decoding them (the public key above all) costs
// OpenSSL about as much as the signature. Certificates are public, read-only once parsed, and
// reference-counted by OpenSSL, so one parsed object may serve every thread.
#include <openssl/x509.h>

#include <cstddef>

namespace sigvale {

// A new reference to the certificate parsed from der[0, len) (as d2i_X509 reads it), or null when
// the bytes are not a certificate. The caller frees it with X509_free.
X509* parseCertShared(const unsigned char* der, size_t len);

}  // namespace sigvale
