#pragma once
// OpenSSL 3's own SM2 as the independent oracle of the SM2 tests: key generation, signing,
// verification, encryption and decryption through EVP with the default identifier.
#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

namespace sigvale::test {

using Bytes = std::vector<unsigned char>;

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

Bytes hexBytes(const std::string& hex);
std::string toHex(const unsigned char* p, size_t n);
inline std::string toHex(const Bytes& b) { return toHex(b.data(), b.size()); }
Bytes randomBytes(size_t n);

PkeyPtr osslSm2Generate();
// The public point as 04 || X || Y, and d as 32 bytes.
Bytes osslSm2Public(EVP_PKEY* key);
Bytes osslSm2Private(EVP_PKEY* key);
// d·G on OpenSSL's own SM2 group, as 04 || X || Y.
Bytes osslSm2PointOf(const Bytes& d);

// DER signature over SM3(Z || msg), Z of the given identifier.
Bytes osslSm2Sign(EVP_PKEY* key, const Bytes& msg, const std::string& id = "1234567812345678");
bool osslSm2Verify(EVP_PKEY* key, const Bytes& msg, const Bytes& derSig);
// DER SM2Cipher.
Bytes osslSm2Encrypt(EVP_PKEY* key, const Bytes& msg);
bool osslSm2Decrypt(EVP_PKEY* key, const Bytes& der, Bytes& msg);

// One-shot EVP cipher (padding on) with an OpenSSL cipher name such as "SM4-ECB".
bool osslCipher(const char* name, const Bytes& key, const Bytes& iv, const Bytes& in, bool enc,
                Bytes& out, bool padding = true);
Bytes osslDigest(const char* name, const Bytes& data);

}  // namespace sigvale::test
