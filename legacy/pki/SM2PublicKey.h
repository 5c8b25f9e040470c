#pragma once
// SM2PublicKey: a point on the GM/T 0003.5 curve. Signatures are checked over e = SM3(Z || data)
// with the GM/T 0009 default identity; encryption gives the DER SM2Cipher of the message formats.
// Kept apart from the core library's SM2 key because the legacy rules differ: only the 65- and
// 80-byte key forms load, signatures are r || s or the fixed 70-byte layout (not general DER), and
// encryption draws k again until x2 and y2 both have 32 significant bytes.
#include "sm/Sm2.h"
#include "legacy/pki/PublicKey.h"

namespace sigvale::legacy {

class SM2PublicKey final : public IPublicKey {
 public:
  SM2PublicKey() = default;

  // 65 bytes 04 || X || Y, or an 80-byte CSP public-key blob of an SM2 algorithm (X at 16, Y at 48).
  bool load(const Bytes& bytes) override;
  // GM/T 0003.4 encryption; out is the DER SM2Cipher.
  bool encrypt(const Bytes& data, Bytes& out) const override;
  // The hash code is ignored: SM2 always signs SM3(Z || data).
  bool verify(const Bytes& data, uint32_t hashCode, const Bytes& signature) const override;
  bool verifyDefault(const Bytes& data, const Bytes& signature) const override;
  // signature: 64 bytes r || s, or the 70-byte message form (see Sm2Forms.h).
  bool verifyHash(const Bytes& digest, const Bytes& signature) const override;
  uint32_t getAlg() const override { return code::kSm2; }
  bool exportKey(Bytes& out) const override;

  // Z = SM3(ENTL || ID || a || b || xG || yG || xA || yA) with the default identity.
  bool defaultZ(Bytes& z) const;
  // GM/T 0003.4 encryption in the provider form X1 || Y1 || C3 || C2.
  bool encryptRaw(const Bytes& data, Bytes& out) const;

 private:
  sm::Sm2PubKey key_;
};

}  // namespace sigvale::legacy
