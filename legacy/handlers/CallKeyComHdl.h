#pragma once
// "/KeyCom/call": hands a PIN (the second element of "params") to the provider "clid".
#include <string>
#include <vector>

#include "legacy/dispatch/IHandler.h"

namespace sigvale::legacy {

class callKeyComHdl final : public IHandler {
 public:
  bool doInitReq(const std::string& paramsUtf8) override;
  bool doGetResp(std::string& answerUtf8) override;

 private:
  std::u16string clid_, method_;
  std::vector<std::u16string> params_;
};

}  // namespace sigvale::legacy
