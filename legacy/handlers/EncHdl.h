#pragma once
// "/Enc/enc": encrypts a payload to a recipient certificate given in the request, as a PKCS#7
// envelopedData message or with the certificate's public key directly.
#include <cstdint>
#include <string>
#include <vector>

#include "legacy/dispatch/IHandler.h"

namespace sigvale::legacy {

class encHdl final : public IHandler {
 public:
  bool doInitReq(const std::string& paramsUtf8) override;
  bool doGetResp(std::string& answerUtf8) override;

 private:
  std::vector<std::u16string> certArr_;
  uint32_t symmAlg_ = 0;
  bool bEncP7_ = false;
  uint32_t inType_ = 0;
  std::u16string inParam_;
  uint32_t outType_ = 0;
  std::u16string outParam_;
};

}  // namespace sigvale::legacy
