#pragma once
// "/win/certStore/genCsr": a key pair in a provider (new, or an existing container) and a signed request for it; the key-pair record lets the issued certificate find the container later.
#include <cstdint>
#include <string>
#include <vector>

#include "core/gateway/BinData.h"
#include "core/gateway/IHandler.h"
#include "core/services/SharedRequests.h"

namespace sigvale {

class GenCsrHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  GenCsrFields req_;
};

}  // namespace sigvale
