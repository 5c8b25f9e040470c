#pragma once
// "/skf/listdev": the serial numbers of the SKF devices reachable through the registered token
// providers. Fields "mode" (not used) and "b64Cert" (when not empty, nothing is examined).
#include <cstdint>
#include <string>

#include "legacy/dispatch/IHandler.h"

namespace sigvale::legacy {

class listSkfDevHdl final : public IHandler {
 public:
  bool doInitReq(const std::string& paramsUtf8) override;
  bool doGetResp(std::string& answerUtf8) override;

 private:
  uint32_t mode_ = 0;
  std::u16string b64Cert_;
};

}  // namespace sigvale::legacy
