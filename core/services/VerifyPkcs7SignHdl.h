#pragma once
// "/verify/verifyPkcs7Sign": checks a signed message against the embedded certificates or a given
// one, with attached or separately given content. A signature that does not verify is data
// ("verifyResult", "verifyRet"), not an error.
#include <string>

#include "core/gateway/IHandler.h"

namespace sigvale {

class VerifyPkcs7SignHdl final : public IHandler {
 public:
  // "verifyOption" bits.
  static constexpr uint32_t kPlainInPkcs7 = 0x01;
  static constexpr uint32_t kPlainInInput = 0x02;
  static constexpr uint32_t kCertInPkcs7 = 0x10;
  static constexpr uint32_t kCertInInput = 0x20;

 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  std::u16string b64cert_;
  uint32_t verifyOption_ = 0;
  uint32_t plainInType_ = 0;
  std::u16string plainInParam_;
  uint32_t signInType_ = 0;
  std::u16string signInParam_;
};

}  // namespace sigvale
