#pragma once
// "/enc/encRaw": encrypts the input to the public key of a certificate (RSA PKCS#1 v1.5, or SM2
// giving the DER SM2Cipher) and delivers the cipher bytes by the output type code.
#include <string>

#include "core/gateway/BinData.h"
#include "core/gateway/IHandler.h"

namespace sigvale {

class EncRawHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  BinData b64cert_;
  uint32_t inType_ = 0;
  std::u16string inParam_;
  uint32_t outType_ = 0;
  std::u16string outParam_;
};

}  // namespace sigvale
