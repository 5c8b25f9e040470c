#pragma once
// "/skf/sign/skfSignRaw": a bare signature (DER for SM2, PKCS#1 for RSA) with a token key.
#include "core/gateway/IHandler.h"
#include "core/skf/SkfHdlSteps.h"

namespace sigvale {

class SkfSignRawHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  SkfKeyRequest req_;
  bool plainIsHash_ = false;
};

}  // namespace sigvale
