#pragma once
// The private key of an open token container, behind the same interface as a CSP key: the
// handlers sign and decrypt without knowing where the key lives. The container belongs to the
// caller and must stay open while the key is used.
#include "core/pki/IPrivateKey.h"
#include "core/skf/SkfContainer.h"

namespace sigvale {

class SKFPriKey final : public IPrivateKey {
 public:
  SKFPriKey() = default;
  ~SKFPriKey() override = default;

  uint32_t decrypt(const BinData& cipher, BinData& plain) override;
  uint32_t sign(const BinData& data, uint32_t hashAlg, BinData& signature) override;
  uint32_t signDefault(const BinData& data, BinData& signature) override;
  uint32_t signHash(const BinData& digest, BinData& signature) override;
  uint32_t getAlg() const override;
  std::unique_ptr<IPublicKey> getPublicKey() const override;
  uint32_t reserved() override;

  // kSkfKeyNoContainer without a container.
  uint32_t bind(const SkfContainer* container);

 private:
  // signHash for a key type already read from the container.
  uint32_t signHashAs(uint32_t alg, const BinData& digest, BinData& signature);

  const SkfContainer* container_ = nullptr;
};

}  // namespace sigvale
