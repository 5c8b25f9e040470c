#pragma once
// RSA public key over an OpenSSL RSA object. Canonical encoding: DER PKCS#1 RSAPublicKey.
#include <openssl/rsa.h>

#include <memory>

#include "core/pki/IPublicKey.h"

namespace sigvale {

class RSAPublicKey final : public IPublicKey {
 public:
  RSAPublicKey() = default;
  ~RSAPublicKey() override = default;

  // DER PKCS#1 RSAPublicKey; a previously loaded key is released.
  uint32_t init(const BinData& bytes) override;
  // PKCS#1 v1.5 padding; the output is exactly the modulus length.
  uint32_t encrypt(const BinData& plain, BinData& cipher) override;
  // Hash codes 0x23 to 0x33; SHA-256 for 0x32, MD5 for 0x33, SHA-1 otherwise.
  uint32_t verify(const BinData& data, uint32_t hashAlg, const BinData& signature) override;
  uint32_t verifyDefault(const BinData& data, const BinData& signature) override;
  // Only a 32-byte digest, taken as SHA-256.
  uint32_t verifyHash(const BinData& digest, const BinData& signature) override;
  uint32_t getAlg() const override;
  uint32_t getEncode(BinData& out) const override;

  // Modulus size in bits, 0 without a key.
  int bits() const;

 private:
  struct RsaFree {
    void operator()(RSA* r) const { RSA_free(r); }
  };
  uint32_t verifyDigest(int nid, const unsigned char* digest, unsigned digestLen,
                        const BinData& signature) const;
  std::unique_ptr<RSA, RsaFree> rsa_;
};

}  // namespace sigvale
