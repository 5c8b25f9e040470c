#pragma once
// "/win/sign/signRaw": signs the input with the provider key a store links to the signer certificate.
#include <cstdint>
#include <string>
#include <vector>

#include "core/gateway/BinData.h"
#include "core/gateway/IHandler.h"

namespace sigvale {

class SignRawHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  std::u16string storeName_;
  BinData cert_;
  uint32_t hashAlg_ = 0;
  uint32_t inType_ = 0;
  std::u16string inParam_;
  uint32_t outType_ = 0;
  std::u16string outParam_;
  bool plainIsHash_ = false;
};

}  // namespace sigvale
