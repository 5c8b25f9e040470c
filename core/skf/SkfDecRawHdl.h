#pragma once
// "/skf/dec/skfDecRaw": decrypts a DER SM2 ciphertext with the token key of a certificate.
#include <string>
#include <vector>

#include "core/gateway/BinData.h"
#include "core/gateway/IHandler.h"

namespace sigvale {

class SkfDecRawHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  std::u16string certStoreName_;
  BinData b64cert_;
  uint32_t inType_ = 0;
  std::u16string inParam_;
  uint32_t outType_ = 0;
  std::u16string outParam_;
};

}  // namespace sigvale
