#pragma once
// "/win/cert/parseCert": a certificate with the key location the first store with a key link gives.
#include <cstdint>
#include <string>
#include <vector>

#include "core/gateway/BinData.h"
#include "core/gateway/IHandler.h"

namespace sigvale {

class ParseCertHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  std::vector<std::u16string> storeNames_;
  BinData cert_;
};

}  // namespace sigvale
