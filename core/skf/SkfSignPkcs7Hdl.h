#pragma once
// "/skf/sign/skfSignPkcs7": a PKCS#7 signed-data message signed with a token key.
#include <string>
#include <vector>

#include "core/gateway/BinData.h"
#include "core/gateway/IHandler.h"

namespace sigvale {

class SkfSignPkcs7Hdl final : public IHandler {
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
  bool incAttr_ = false;
  bool incCtx_ = false;
  bool incCert_ = false;
};

}  // namespace sigvale
