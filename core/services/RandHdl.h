#pragma once
// "/rand/rand": byteLen random bytes as Base64 text.
#include "core/gateway/IHandler.h"

namespace sigvale {

class RandHdl final : public IHandler {
 public:
  // Larger requests would exhaust the machine; they are answered like a buffer that cannot be had.
  static constexpr uint32_t kMaxBytes = 16u * 1024 * 1024;

 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  uint32_t byteLen_ = 0;
};

}  // namespace sigvale
