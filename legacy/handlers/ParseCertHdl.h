#pragma once
// "/Certificate/parseCert": describes a certificate, with its key place when one of the listed
// stores holds it.
#include <cstdint>
#include <string>
#include <vector>

#include "legacy/dispatch/IHandler.h"
#include "legacy/util/BinData.h"

namespace sigvale::legacy {

class parseCertHdl final : public IHandler {
 public:
  bool doInitReq(const std::string& paramsUtf8) override;
  bool doGetResp(std::string& answerUtf8) override;

 private:
  std::vector<std::u16string> certStoreNameArr_;
  BinData cert_;
};

}  // namespace sigvale::legacy
