#pragma once
// "/win/sign/signPkcs7": PKCS#7 signed data made with the provider key a store links to the signer certificate.
#include <cstdint>
#include <string>
#include <vector>

#include "core/gateway/BinData.h"
#include "core/gateway/IHandler.h"

namespace sigvale {

class SignPkcs7Hdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  std::u16string storeName_;
  BinData cert_;
  uint32_t hashAlg_ = 0;
  uint32_t inType_ = 0;
  std::u16string inParam_;
  uint32_t outType_ = 0;
  std::u16string outParam_;
  bool incAttr_ = false;
  bool incCtx_ = false;
  bool incCert_ = false;
};

}  // namespace sigvale
