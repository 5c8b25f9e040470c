#pragma once
// "/skf/dec/skfDecRaw": decrypts a DER SM2 ciphertext with the token key of a certificate.
#include "core/gateway/IHandler.h"
#include "core/skf/SkfHdlSteps.h"

namespace sigvale {

class SkfDecRawHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  SkfKeyRequest req_;
};

}  // namespace sigvale
