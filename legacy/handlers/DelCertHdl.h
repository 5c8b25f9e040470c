#pragma once
// "/Certificate/deleteCert" and "/Certificate/delete": deletes a certificate, found by its
// identifier, from the first listed store that holds it. The key container stays.
#include <cstdint>
#include <string>
#include <vector>

#include "legacy/dispatch/IHandler.h"
#include "legacy/util/BinData.h"

namespace sigvale::legacy {

class delCertHdl final : public IHandler {
 public:
  bool doInitReq(const std::string& paramsUtf8) override;
  bool doGetResp(std::string& answerUtf8) override;

 private:
  std::vector<std::u16string> certStore_;
  std::vector<std::u16string> certIDArr_;
};

}  // namespace sigvale::legacy
