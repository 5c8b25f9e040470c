#pragma once
// "/skf/sign/skfSignRaw": a bare signature (DER for SM2, PKCS#1 for RSA) with a token key.
#include <string>
#include <vector>

#include "core/gateway/BinData.h"
#include "core/gateway/IHandler.h"

namespace sigvale {

class SkfSignRawHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  std::u16string certStoreName_;
  BinData b64cert_;
  uint32_t hashAlg_ = 0;
  uint32_t inType_ = 0;
  std::u16string inParam_;
  uint32_t outType_ = 0;
  std::u16string outParam_;
  bool plainIsHash_ = false;
};

}  // namespace sigvale
