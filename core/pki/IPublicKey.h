#pragma once
// The public half of a key: verification, encryption to it and its canonical encoding.
// Implementations: RSAPublicKey (PKCS#1) and SM2PublicKey (SM2 point). Every operation returns a
// result code (0 success); objects belong to their creator.
#include <cstdint>

#include "core/gateway/BinData.h"

namespace sigvale {

class IPublicKey {
 public:
  virtual ~IPublicKey() = default;

  // Loads the key from an encoding (form depends on the key type).
  virtual uint32_t init(const BinData& bytes) = 0;
  virtual uint32_t encrypt(const BinData& plain, BinData& cipher) = 0;
  // 0 when the signature is valid for data hashed with hashAlg.
  virtual uint32_t verify(const BinData& data, uint32_t hashAlg, const BinData& signature) = 0;
  // verify with the key type's default hash: SM3 with Z for SM2, SHA-1 for RSA.
  virtual uint32_t verifyDefault(const BinData& data, const BinData& signature) = 0;
  virtual uint32_t verifyHash(const BinData& digest, const BinData& signature) = 0;
  // 16 (RSA), 17 (SM2), 0 when no key is loaded.
  virtual uint32_t getAlg() const = 0;
  virtual uint32_t getEncode(BinData& out) const = 0;

 protected:
  IPublicKey() = default;
  IPublicKey(const IPublicKey&) = delete;
  IPublicKey& operator=(const IPublicKey&) = delete;
};

}  // namespace sigvale
