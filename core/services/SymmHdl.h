#pragma once
// "/symm/symm": encrypts or decrypts a whole file with a caller's key, streaming it through the
// cipher in fixed chunks so that files larger than memory pass.
#include <string>

#include "core/gateway/BinData.h"
#include "core/gateway/IHandler.h"

namespace sigvale {

class SymmHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  std::u16string srcPath_;
  std::u16string dstPath_;
  BinData key_;
  BinData iv_;
  uint32_t alg_ = 0;
  bool isEnc_ = false;
};

}  // namespace sigvale
