#pragma once
// RSAPublicKey: an RSA public key loaded from DER RSAPublicKey (PKCS#1). Encryption is PKCS#1
// v1.5; verification is PKCS#1 v1.5 over the DigestInfo of the hash code's algorithm. Values are
// big-endian (message order); reversing to the providers' order is the caller's business.
// Kept apart from the core library's RSA key because the legacy rules differ: verify digests with
// the code's own algorithm and verifyHash takes a SHA-1 digest.
#include <openssl/evp.h>

#include "legacy/pki/PublicKey.h"

namespace sigvale::legacy {

class RSAPublicKey final : public IPublicKey {
 public:
  RSAPublicKey() = default;
  ~RSAPublicKey() override;

  bool load(const Bytes& der) override;
  // data at most modulus length - 11 bytes.
  bool encrypt(const Bytes& data, Bytes& out) const override;
  bool verify(const Bytes& data, uint32_t hashCode, const Bytes& signature) const override;
  bool verifyDefault(const Bytes& data, const Bytes& signature) const override;
  // signature over a SHA-1 DigestInfo holding digest.
  bool verifyHash(const Bytes& digest, const Bytes& signature) const override;
  uint32_t getAlg() const override { return code::kRsa; }
  bool exportKey(Bytes& out) const override;

  // Modulus length in bytes, 0 when empty.
  size_t modulusLen() const;

 private:
  // PKCS#1 v1.5 check of signature over the DigestInfo of (md, digest).
  bool verifyDigestInfo(const EVP_MD* md, const Bytes& digest, const Bytes& signature) const;
  EVP_PKEY* key_ = nullptr;
};

}  // namespace sigvale::legacy
