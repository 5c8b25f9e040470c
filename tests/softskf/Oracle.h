#pragma once
// OpenSSL 3 as the independent party: SM2 keys, verification, encryption and SM4, used to
// check what the token produces and to make what it consumes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace softskf::test {

using Bytes = std::vector<uint8_t>;

struct Sm2Pair {
  Bytes d;   // 32 bytes
  Bytes xy;  // X | Y, 64 bytes
};
Sm2Pair opensslSm2Pair();
// Verifies r | s over the digest e with the public key X | Y.
bool opensslSm2VerifyDigest(const Bytes& xy, const Bytes& e, const Bytes& rs);
// Encrypts with OpenSSL's SM2 to X | Y; answers X1 | Y1 | C3 | C2 taken from its DER form.
Bytes opensslSm2Encrypt(const Bytes& xy, const Bytes& plain);
Bytes opensslSm4EcbEncrypt(const Bytes& key, const Bytes& plain);
// Verifies a PKCS#1 v1.5 signature over a SHA-256 digest with modulus and exponent (big-endian).
bool opensslRsaVerifySha256(const Bytes& modulus, const Bytes& exponent, const Bytes& digest, const Bytes& sig);
Bytes randomBytes(size_t n);
// A self-signed certificate (DER) with the given common name; its PEM form in `pem`.
Bytes selfSignedCertificate(const char* commonName, std::string& pem);

}  // namespace softskf::test
