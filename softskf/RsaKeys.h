#pragma once
// RSA key pairs of a container (OpenSSL). Public keys are kept as DER SubjectPublicKeyInfo,
// private keys as DER PKCS#1 (sealed before they reach the disk).
#include "softskf/SkfTypes.h"
#include "softskf/TokenModel.h"

namespace softskf {

ULONG rsaGenerate(ULONG bits, Bytes& publicDer, Bytes& privateDer);
ULONG rsaPublicBlob(const Bytes& publicDer, RSAPUBLICKEYBLOB& blob);
// PKCS#1 v1.5 signature. A bare MD5, SHA-1, SHA-256, SHA-384 or SHA-512 digest (told apart
// by its length) is wrapped in its DigestInfo; any other input is padded as it is, so
// callers may pass a DigestInfo of their own.
ULONG rsaSign(const Bytes& privateDer, const BYTE* data, size_t len, Bytes& signature);
ULONG rsaVerify(const RSAPUBLICKEYBLOB& blob, const BYTE* data, size_t len, const BYTE* sig, size_t sigLen);
// PKCS#1 v1.5 decryption.
ULONG rsaDecrypt(const Bytes& privateDer, const BYTE* in, size_t len, Bytes& plain);

}  // namespace softskf
