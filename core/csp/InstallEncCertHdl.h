#pragma once
// "/win/certStore/installEncCert": installs an encryption certificate with the key pair the authority sent enveloped to the signature key.
#include <cstdint>
#include <string>
#include <vector>

#include "core/gateway/BinData.h"
#include "core/gateway/IHandler.h"
#include "core/services/SharedRequests.h"

namespace sigvale {

class InstallEncCertHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  InstallEncCertFields req_;
};

}  // namespace sigvale
