#pragma once
// "/skf/certStore/skfInstallSignCert": stores the user certificate of an issued chain in the
// signature slot of the token container that holds its key.
#include <string>
#include <vector>

#include "core/gateway/BinData.h"
#include "core/gateway/IHandler.h"

namespace sigvale {

class SkfInstallSignCertHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  std::u16string certStoreName_;
  BinData b64SignCertP7_;
  BinData b64SignCert_;
  bool installCertChain_ = false;
  bool saveUserCertToCsp_ = false;
};

}  // namespace sigvale
