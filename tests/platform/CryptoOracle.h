#pragma once
// OpenSSL as the independent party of the provider tests: it verifies what the providers sign and
// enciphers what they must decipher.
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sigvale::test {

using Bytes = std::vector<uint8_t>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Bytes reversed(Bytes b);

// RSA public key from DER RSAPublicKey.
PkeyPtr rsaPublicFromDer(const Bytes& der);
// PKCS#1 v1.5 verification of a big-endian signature with the named digest ("SHA1", "SHA256", "MD5").
bool rsaVerify(EVP_PKEY* pub, const char* md, const Bytes& data, const Bytes& sigBigEndian);
Bytes rsaEncrypt(EVP_PKEY* pub, const Bytes& plain);  // big-endian
PkeyPtr rsaGenerate(int bits);
Bytes rsaPrivateDer(EVP_PKEY* key);
Bytes rsaPublicDer(EVP_PKEY* key);

// SM2 public key from X || Y.
PkeyPtr sm2PublicFromXY(const Bytes& xy);
// Verifies r || s over data with SM3 and the default identifier.
bool sm2Verify(EVP_PKEY* pub, const Bytes& data, const Bytes& rs);
// Encrypts and returns X || Y || C3 || C2.
Bytes sm2Encrypt(EVP_PKEY* pub, const Bytes& plain);

// ECB without padding ("SM4-ECB" or "AES-128-ECB").
Bytes ecbEncrypt(const char* cipher, const Bytes& key, const Bytes& data);

// Every regular file below a folder whose bytes contain `needle`.
std::vector<std::string> filesContaining(const std::string& root, const Bytes& needle,
                                         const std::string& skipFileName = "");

}  // namespace sigvale::test
