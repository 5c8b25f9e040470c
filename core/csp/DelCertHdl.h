#pragma once
// "/win/certStore/delCert": removes a certificate from a store, and on request its key container.
#include <cstdint>
#include <string>
#include <vector>

#include "core/gateway/BinData.h"
#include "core/gateway/IHandler.h"

namespace sigvale {

class DelCertHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  std::u16string storeName_;
  BinData cert_;
  bool delKey_ = false;
};

}  // namespace sigvale
