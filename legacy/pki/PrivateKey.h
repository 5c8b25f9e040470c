#pragma once
// IPrivateKey: the private half of a key as the legacy handlers use it. Implemented by
// CSPPrivateKey. Signatures and ciphertexts are in the provider's byte order (RSA little-endian,
// SM2 r || s and X || Y || C3 || C2); Sm2Forms.h and a byte reversal turn them into message forms.
#include <memory>

#include "legacy/pki/PublicKey.h"

namespace sigvale::legacy {

class IPrivateKey {
 public:
  // Slots in this order; the destructor comes last.
  virtual bool decrypt(const Bytes& cipher, Bytes& plain) = 0;
  // Signs data hashed with the hash code (SM2 keys sign SM3(Z || data)).
  virtual bool sign(const Bytes& data, uint32_t hashCode, Bytes& signature) = 0;
  // sign with 34: SM3 with Z for SM2 keys, SHA-1 for RSA keys.
  virtual bool signDefault(const Bytes& data, Bytes& signature) = 0;
  // Signs a digest the caller computed.
  virtual bool signHash(const Bytes& digest, Bytes& signature) = 0;
  // 16 (RSA), 17 (SM2), 0 without a key.
  virtual uint32_t getAlg() const = 0;
  // A new public key for the key's public half; null when there is none.
  virtual std::unique_ptr<IPublicKey> getPublicKey() const = 0;
  // Kept for the slot order; always false.
  virtual bool reserved() { return false; }
  virtual ~IPrivateKey() = default;

 protected:
  IPrivateKey() = default;
  IPrivateKey(const IPrivateKey&) = delete;
  IPrivateKey& operator=(const IPrivateKey&) = delete;
};

}  // namespace sigvale::legacy
