#pragma once
// "/win/sign/signRaw": signs the input with the provider key a store links to the signer certificate.
#include <cstdint>

#include "core/csp/CspSteps.h"
#include "core/gateway/IHandler.h"

namespace sigvale {

class SignRawHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  KeyedDataRequest req_;
  bool plainIsHash_ = false;  // the input is already the digest
};

}  // namespace sigvale
