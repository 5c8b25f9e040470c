#pragma once
// "/Sign/sign": signs a payload with the private key of a certificate from the user's stores, as a
// plain signature, a signature of a given digest, or a PKCS#7 signedData message.
#include <cstdint>
#include <string>
#include <vector>

#include "legacy/dispatch/IHandler.h"

namespace sigvale::legacy {

class signHdl final : public IHandler {
 public:
  bool doInitReq(const std::string& paramsUtf8) override;
  bool doGetResp(std::string& answerUtf8) override;

 private:
  std::vector<std::u16string> certStore_;
  std::vector<std::u16string> certIDArr_;
  uint32_t hash_ = 0;
  bool bSignHash_ = false;
  bool bSignP7_ = false;
  bool bAttr_ = false;
  bool bIncCtx_ = false;
  bool bIncCert_ = false;
  uint32_t inType_ = 0;
  std::u16string inParam_;
  uint32_t outType_ = 0;
  std::u16string outParam_;
};

}  // namespace sigvale::legacy
