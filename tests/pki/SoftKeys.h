#pragma once
// Software private keys behind IPrivateKey for the message tests: RSA through OpenSSL, SM2 through
// the library's own SM2. Both load the PEM key files the openssl command wrote.
#include <string>

#include "core/pki/IPrivateKey.h"
#include "sm/Sm2.h"
#include "tests/sm/OsslHelpers.h"

namespace sigvale::test {

// Reads a PEM private key file; throws when it cannot.
PkeyPtr loadPemKey(const std::string& path);

class SoftRsaKey final : public IPrivateKey {
 public:
  explicit SoftRsaKey(const std::string& pemPath) : key_(loadPemKey(pemPath)) {}
  uint32_t decrypt(const BinData& cipher, BinData& plain) override;
  uint32_t sign(const BinData& data, uint32_t hashAlg, BinData& signature) override;
  uint32_t signDefault(const BinData& data, BinData& signature) override { return sign(data, 0x31, signature); }
  // The digest algorithm is told by the digest length (20 SHA-1, 32 SHA-256, 16 MD5).
  uint32_t signHash(const BinData& digest, BinData& signature) override;
  uint32_t getAlg() const override { return 16; }
  std::unique_ptr<IPublicKey> getPublicKey() const override;
  uint32_t reserved() override { return 0xFFFFFFFF; }

 private:
  PkeyPtr key_;
};

class SoftSm2Key final : public IPrivateKey {
 public:
  explicit SoftSm2Key(const std::string& pemPath);
  uint32_t decrypt(const BinData& cipher, BinData& plain) override;
  // SM3(Z || data) with the default identifier, whatever the hash code.
  uint32_t sign(const BinData& data, uint32_t hashAlg, BinData& signature) override;
  uint32_t signDefault(const BinData& data, BinData& signature) override { return sign(data, 0x21, signature); }
  uint32_t signHash(const BinData& digest, BinData& signature) override;
  uint32_t getAlg() const override { return 17; }
  std::unique_ptr<IPublicKey> getPublicKey() const override;
  uint32_t reserved() override { return 0xFFFFFFFF; }

 private:
  sm::Sm2PriKey key_;
};

}  // namespace sigvale::test
