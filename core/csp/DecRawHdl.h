#pragma once
// "/win/dec/decRaw": decrypts RSA PKCS#1 or DER SM2 ciphertext with the provider key a store links to the certificate.
#include <cstdint>

#include "core/csp/CspSteps.h"
#include "core/gateway/IHandler.h"

namespace sigvale {

class DecRawHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  KeyedDataRequest req_;
};

}  // namespace sigvale
