#pragma once
// "/Server/version": the server's file version. Field "outType" is read but not used.
#include <cstdint>

#include "legacy/dispatch/IHandler.h"

namespace sigvale::legacy {

class versionInfoHdl final : public IHandler {
 public:
  bool doInitReq(const std::string& paramsUtf8) override;
  bool doGetResp(std::string& answerUtf8) override;

 private:
  uint32_t outType_ = 0;
};

}  // namespace sigvale::legacy
