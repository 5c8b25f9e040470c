#pragma once
// "/Hash/hash": the digest of a payload by legacy hash code.
#include <cstdint>
#include <string>

#include "legacy/dispatch/IHandler.h"

namespace sigvale::legacy {

class hashHdl final : public IHandler {
 public:
  bool doInitReq(const std::string& paramsUtf8) override;
  bool doGetResp(std::string& answerUtf8) override;

 private:
  uint32_t hash_ = 0;
  uint32_t inType_ = 0;
  std::u16string inParam_;
  uint32_t outType_ = 0;
  std::u16string outParam_;
};

}  // namespace sigvale::legacy
