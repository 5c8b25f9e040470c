#pragma once
// "/verify/verifyRawSign": checks a raw signature (RSA PKCS#1 or SM2 DER) against the public key
// of a certificate. A signature that does not verify is an answer, not an error.
#include <string>

#include "core/gateway/BinData.h"
#include "core/gateway/IHandler.h"

namespace sigvale {

class VerifyRawSignHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  BinData b64cert_;
  uint32_t hashAlg_ = 0;
  uint32_t plainInType_ = 0;
  std::u16string plainInParam_;
  uint32_t signInType_ = 0;
  std::u16string signInParam_;
  bool plainIsHash_ = false;
};

}  // namespace sigvale
