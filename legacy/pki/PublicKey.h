#pragma once
// IPublicKey: the public half of a key as the legacy handlers and message formats use it.
// RSAPublicKey (PKCS#1) and SM2PublicKey (GM/T 0003 point) implement it. Each object holds one key
// or none; every operation on an empty object fails. Nothing raises; failures are false.
#include <memory>

#include "legacy/pki/LegacyAlg.h"

namespace sigvale::legacy {

class IPublicKey {
 public:
  // Slots in this order; the destructor comes last.
  virtual bool load(const Bytes& bytes) = 0;
  virtual bool encrypt(const Bytes& data, Bytes& out) const = 0;
  // Digests data with the hash code (RSA) or as SM3(Z || data) (SM2), then checks the signature.
  virtual bool verify(const Bytes& data, uint32_t hashCode, const Bytes& signature) const = 0;
  // verify with SHA-1 for RSA, SM3 with Z for SM2.
  virtual bool verifyDefault(const Bytes& data, const Bytes& signature) const = 0;
  virtual bool verifyHash(const Bytes& digest, const Bytes& signature) const = 0;
  // 16 (RSA) or 17 (SM2).
  virtual uint32_t getAlg() const = 0;
  // The encoding load takes back: DER RSAPublicKey, or the 65-byte uncompressed SM2 point.
  virtual bool exportKey(Bytes& out) const = 0;
  virtual ~IPublicKey() = default;

  // A fresh object of the same kind holding the same key (exported and loaded again); null when
  // this one is empty.
  std::unique_ptr<IPublicKey> clone() const;

 protected:
  IPublicKey() = default;
  IPublicKey(const IPublicKey&) = delete;
  IPublicKey& operator=(const IPublicKey&) = delete;
};

}  // namespace sigvale::legacy
