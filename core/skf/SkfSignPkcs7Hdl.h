#pragma once
// "/skf/sign/skfSignPkcs7": a PKCS#7 signed-data message signed with a token key.
#include "core/gateway/IHandler.h"
#include "core/skf/SkfHdlSteps.h"

namespace sigvale {

class SkfSignPkcs7Hdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  SkfKeyRequest req_;
  SignedMessageFlags flags_;
};

}  // namespace sigvale
