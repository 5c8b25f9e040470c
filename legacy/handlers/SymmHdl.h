#pragma once
// "/symm/symm": a symmetric cipher by legacy code over a payload from a data source.
#include <cstdint>
#include <string>
#include <vector>

#include "legacy/dispatch/IHandler.h"
#include "legacy/util/BinData.h"

namespace sigvale::legacy {

class symmHdl final : public IHandler {
 public:
  bool doInitReq(const std::string& paramsUtf8) override;
  bool doGetResp(std::string& answerUtf8) override;

 private:
  bool isEnc_ = false;
  std::u16string b64Key_, b64IV_;
  uint32_t symmAlg_ = 0, inType_ = 0;
  std::u16string inParam_;
  uint32_t outType_ = 0;
  std::u16string outParam_;
};

}  // namespace sigvale::legacy
