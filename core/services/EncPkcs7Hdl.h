#pragma once
// "/enc/encPkcs7": enveloped data with one recipient, the holder of "b64cert".
#include <string>

#include "core/gateway/BinData.h"
#include "core/gateway/IHandler.h"

namespace sigvale {

class EncPkcs7Hdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  BinData cert_;
  uint32_t symmAlg_ = 0;
  uint32_t inType_ = 0;
  std::u16string inParam_;
  uint32_t outType_ = 0;
  std::u16string outParam_;
};

}  // namespace sigvale
