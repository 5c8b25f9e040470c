#pragma once
// "/skf/certStore/skfInstallSignCert": stores the user certificate of an issued chain in the
// signature slot of the token container that holds its key.
#include <string>
#include <vector>

#include "core/gateway/BinData.h"
#include "core/gateway/IHandler.h"
#include "core/services/SharedRequests.h"

namespace sigvale {

class SkfInstallSignCertHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  InstallSignCertFields req_;
};

}  // namespace sigvale
