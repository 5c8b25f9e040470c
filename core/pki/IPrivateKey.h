#pragma once
// The private half of a key, wherever it lives (CSP container, SKF token, or a test's software
// key). Signatures leave every implementation in one external form: RSA as the PKCS#1 octet string,
// SM2 as the DER SEQUENCE { r, s }. Ciphertext enters decrypt in the matching external form (RSA
// PKCS#1 v1.5 octets, DER SM2Cipher).
#include <cstdint>
#include <memory>

#include "core/gateway/BinData.h"
#include "core/pki/IPublicKey.h"

namespace sigvale {

class IPrivateKey {
 public:
  // Slots are declared in the order callers of other builds rely on; the destructor comes last.
  virtual uint32_t decrypt(const BinData& cipher, BinData& plain) = 0;
  // Hashes data with the hash code and signs the digest. For SM2 the digest is SM3(Z || data)
  // with the default identifier.
  virtual uint32_t sign(const BinData& data, uint32_t hashAlg, BinData& signature) = 0;
  // sign with 0x21 for an SM2 key, 0x31 for an RSA key.
  virtual uint32_t signDefault(const BinData& data, BinData& signature) = 0;
  // Signs a digest computed by the caller.
  virtual uint32_t signHash(const BinData& digest, BinData& signature) = 0;
  // 16 (RSA), 17 (SM2), 0 (unknown).
  virtual uint32_t getAlg() const = 0;
  // A new public key for the key's public half, owned by the caller; null when there is none.
  virtual std::unique_ptr<IPublicKey> getPublicKey() const = 0;
  // Kept for slot compatibility; no caller uses it and every implementation fails it.
  virtual uint32_t reserved() = 0;
  virtual ~IPrivateKey() = default;

 protected:
  IPrivateKey() = default;
  IPrivateKey(const IPrivateKey&) = delete;
  IPrivateKey& operator=(const IPrivateKey&) = delete;
};

}  // namespace sigvale
