#pragma once
// "/token/token": the handshake with which a client proves it shares the server's secrets.
#include <cstdint>
#include <string>
#include <vector>

#include "legacy/dispatch/IHandler.h"
#include "legacy/util/BinData.h"

namespace sigvale::legacy {

class tokenHdl final : public IHandler {
 public:
  bool doInitReq(const std::string& paramsUtf8) override;
  bool doGetResp(std::string& answerUtf8) override;

 private:
  std::u16string method_, param1_, param2_, param3_;
};

}  // namespace sigvale::legacy
