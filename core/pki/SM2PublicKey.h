#pragma once
// SM2 public key (the system's own SM2 on OpenSSL curve arithmetic). Canonical encoding: the
// 65-byte uncompressed point 04 || X || Y. Signatures are over SM3 with the user value Z of the
// default identifier; ciphertexts are DER SM2Cipher (GM/T 0009).
#include "core/pki/IPublicKey.h"
#include "sm/Sm2.h"

namespace sigvale {

class SM2PublicKey final : public IPublicKey {
 public:
  SM2PublicKey() = default;
  ~SM2PublicKey() override = default;

  // 65 bytes 04 || X || Y; 72 bytes of an 8-byte header and X || Y; or an 80-byte CryptoAPI
  // public key blob of an SM2 algorithm identifier.
  uint32_t init(const BinData& bytes) override;
  // Fresh ephemeral key per call; DER SM2Cipher out.
  uint32_t encrypt(const BinData& plain, BinData& cipher) override;
  // The hash code is not used: e = SM3(Z || data) always.
  uint32_t verify(const BinData& data, uint32_t hashAlg, const BinData& signature) override;
  uint32_t verifyDefault(const BinData& data, const BinData& signature) override;
  // signature: 64 bytes r || s, or DER SEQUENCE { r, s }; e is the first 32 digest bytes.
  uint32_t verifyHash(const BinData& digest, const BinData& signature) override;
  uint32_t getAlg() const override;
  uint32_t getEncode(BinData& out) const override;

  // The user value Z for an identifier, and for the default identifier "1234567812345678".
  uint32_t getZ(const BinData& id, BinData& z) const;
  uint32_t getDefaultZ(BinData& z) const;

  // The loaded point, for callers that need the SM2 primitives directly.
  const sm::Sm2PubKey& key() const { return key_; }

 private:
  sm::Sm2PubKey key_;
};

}  // namespace sigvale
