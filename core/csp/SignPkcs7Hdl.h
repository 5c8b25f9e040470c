#pragma once
// "/win/sign/signPkcs7": PKCS#7 signed data made with the provider key a store links to the signer certificate.
#include <cstdint>

#include "core/csp/CspSteps.h"
#include "core/gateway/IHandler.h"

namespace sigvale {

class SignPkcs7Hdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  KeyedDataRequest req_;
  SignedMessageFlags flags_;
};

}  // namespace sigvale
