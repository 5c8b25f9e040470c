#pragma once
// "/Verify/verify": checks a plain signature, a signature of a digest, or a PKCS#7 signedData
// message. A signature that does not verify is a successful answer with "verifyResult": false.
#include <cstdint>
#include <string>

#include "legacy/dispatch/IHandler.h"

namespace sigvale::legacy {

class verifyHdl final : public IHandler {
 public:
  bool doInitReq(const std::string& paramsUtf8) override;
  bool doGetResp(std::string& answerUtf8) override;

 private:
  bool isHashSign_ = false;
  bool isPkcs7_ = false;
  uint32_t hash_ = 0;
  uint32_t verifyOption_ = 0;
  std::u16string b64Cert_;
  uint32_t signInType_ = 0;
  std::u16string signInParam_;
  uint32_t plainInType_ = 0;
  std::u16string plainInParam_;
};

}  // namespace sigvale::legacy
