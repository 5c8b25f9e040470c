#pragma once
// "/skf/certStore/skfInstallEncCert": imports the enveloped encryption key pair into the container
// of the signature key and stores the encryption certificate beside it.
#include <string>
#include <vector>

#include "core/gateway/BinData.h"
#include "core/gateway/IHandler.h"
#include "core/services/SharedRequests.h"

namespace sigvale {

class SkfInstallEncCertHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  InstallEncCertFields req_;
};

}  // namespace sigvale
