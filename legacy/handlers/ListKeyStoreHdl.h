#pragma once
// "/KeyStore/listKeyStore": the installed cryptographic providers. "mode" is read, not used.
#include <cstdint>
#include <string>
#include <vector>

#include "legacy/dispatch/IHandler.h"
#include "legacy/util/BinData.h"

namespace sigvale::legacy {

class listKeyStoreHdl final : public IHandler {
 public:
  bool doInitReq(const std::string& paramsUtf8) override;
  bool doGetResp(std::string& answerUtf8) override;

 private:
  uint32_t mode_ = 0;
};

}  // namespace sigvale::legacy
