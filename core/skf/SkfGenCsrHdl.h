#pragma once
// "/skf/certStore/skfGenCsr": a key pair on a token (new, or an existing container's) and a
// PKCS#10 request for it.
#include <string>
#include <vector>

#include "core/gateway/BinData.h"
#include "core/gateway/IHandler.h"
#include "core/services/SharedRequests.h"

namespace sigvale {

class SkfGenCsrHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  GenCsrFields req_;
};

}  // namespace sigvale
