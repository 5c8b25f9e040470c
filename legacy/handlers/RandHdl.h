#pragma once
// "/rand/rand": byteLen random bytes in Base64.
#include <cstdint>
#include <string>
#include <vector>

#include "legacy/dispatch/IHandler.h"
#include "legacy/util/BinData.h"

namespace sigvale::legacy {

class randHdl final : public IHandler {
 public:
  bool doInitReq(const std::string& paramsUtf8) override;
  bool doGetResp(std::string& answerUtf8) override;

 private:
  uint32_t byteLen_ = 0;
};

}  // namespace sigvale::legacy
