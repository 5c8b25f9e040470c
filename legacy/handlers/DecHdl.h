#pragma once
// "/Dec/dec": decrypts a PKCS#7 envelopedData message with a recipient key found in the user's
// stores, or a plain public-key ciphertext with the key of a named certificate.
#include <cstdint>
#include <string>
#include <vector>

#include "legacy/dispatch/IHandler.h"

namespace sigvale::legacy {

class decHdl final : public IHandler {
 public:
  bool doInitReq(const std::string& paramsUtf8) override;
  bool doGetResp(std::string& answerUtf8) override;

 private:
  std::vector<std::u16string> certStore_;
  std::vector<std::u16string> certIDArr_;
  bool bIsP7_ = false;
  uint32_t inType_ = 0;
  std::u16string inParam_;
  uint32_t outType_ = 0;
  std::u16string outParam_;
};

}  // namespace sigvale::legacy
