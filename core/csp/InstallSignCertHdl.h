#pragma once
// "/win/certStore/installSignCert": installs a signature certificate (alone or with its chain) linked to the container its key-pair record names; authority certificates go to "Root" or "Ca".
#include <cstdint>
#include <string>
#include <vector>

#include "core/gateway/BinData.h"
#include "core/gateway/IHandler.h"
#include "core/services/SharedRequests.h"

namespace sigvale {

class InstallSignCertHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  InstallSignCertFields req_;
};

}  // namespace sigvale
