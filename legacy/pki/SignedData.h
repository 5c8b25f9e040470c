#pragma once
// PKCS#7 (RFC 2315) signed messages as the legacy server makes and checks them. The signature
// itself is made by a private key in a provider (IPrivateKey, provider byte order) and put into
// message form: SM2 as the fixed 70-byte r/s layout of Sm2Forms.h, RSA reversed to big-endian.
#include "legacy/pki/Cert.h"
#include "legacy/pki/PrivateKey.h"

namespace sigvale::legacy {

struct SignOptions {
  bool attached = true;         // the data travels inside the message
  bool withAttributes = true;   // signingTime, contentType and messageDigest are signed
  bool withCert = true;         // the signer certificate is included
};

// Signs data with key for the signer certificate. Hash codes 33 and 34 write SM3, 49 SHA-1; the
// others fail. Verifiable pairs: an SM2 certificate with 33 (or 34), an RSA certificate with 49.
bool buildSignedData(const Bytes& data, const Cert& signer, IPrivateKey* key, uint32_t hashCode,
                     const SignOptions& options, Bytes& out);

// verifySignedData option bits.
inline constexpr uint32_t kVerifyAttached = 0x1;
inline constexpr uint32_t kVerifyDetached = 0x2;
inline constexpr uint32_t kVerifyMessageCerts = 0x10;
inline constexpr uint32_t kVerifyGivenCert = 0x20;

// Checks a signedData message. Each combination of a content source (attached content, or
// detachedContent) with a signer source (the message's certificates, or given) that the flags
// select runs in that order; the last one run decides. signer receives the certificate of the
// deciding check's first verifying signer.
bool verifySignedData(const Bytes& der, const Bytes& detachedContent, const Cert* given, uint32_t flags,
                      Cert& signer);

// One SignerInfo against one certificate: the signer belongs to it (serial and issuer) and its
// signature verifies over content (directly, or through the signed attributes).
bool checkSigner(PKCS7_SIGNER_INFO* si, const Cert& cert, const Bytes& content);

}  // namespace sigvale::legacy
