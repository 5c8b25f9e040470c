#pragma once
// A container of an application: one HCONTAINER, 0 when not open, with the key and certificate
// operations of its two slots (sign flag true: the signature pair, false: the encryption pair).
// Only ever detached.
#include <cstdint>

#include "core/gateway/BinData.h"
#include "core/skf/SkfProv.h"

namespace sigvale {

// Key types reported by the container.
inline constexpr uint32_t kSkfContainerRsa = 1;
inline constexpr uint32_t kSkfContainerSm2 = 2;

class SkfContainer final {
 public:
  SkfContainer() = default;
  SkfContainer(const SkfContainer&) = delete;
  SkfContainer& operator=(const SkfContainer&) = delete;

  bool isOpen() const { return handle_ != nullptr; }

  uint32_t attach(const SkfProv* prov, HCONTAINER handle);
  uint32_t detach();

  // 0 when the query fails before reporting.
  uint32_t keyType() const;
  uint32_t exportPublicKey(bool signSlot, BinData& blob) const;
  uint32_t exportCert(bool signSlot, BinData& der) const;
  uint32_t importCert(bool signSlot, const BinData& der) const;
  // 132-byte ECCPUBLICKEYBLOB of the new signature pair.
  uint32_t genSm2KeyPair(BinData& blob) const;
  // 268-byte RSAPUBLICKEYBLOB; kSkfRsaKeySizeRefused unless 1024 <= bits <= 2048.
  uint32_t genRsaKeyPair(uint32_t bits, BinData& blob) const;
  // An ENVELOPEDKEYBLOB image (header and its cipher).
  uint32_t importSm2KeyPair(const BinData& envelopedBlob) const;
  // 128-byte ECCSIGNATUREBLOB of a digest.
  uint32_t sm2Sign(const BinData& digest, BinData& signatureBlob) const;
  uint32_t rsaSign(const BinData& data, BinData& signature) const;
  // An ECCCIPHERBLOB image in; the plain bytes out (empty on failure).
  uint32_t prvKeyDecrypt(const BinData& cipherBlob, BinData& plain) const;

 private:
  uint32_t callable() const { return isOpen() ? rc::kOk : rc::kSkfNotOpen; }

  const SkfProv* prov_ = nullptr;
  HCONTAINER handle_ = nullptr;
};

}  // namespace sigvale
