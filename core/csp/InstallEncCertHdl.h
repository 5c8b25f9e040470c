#pragma once
// "/win/certStore/installEncCert": installs an encryption certificate with the key pair the authority sent enveloped to the signature key.
#include <cstdint>
#include <string>
#include <vector>

#include "core/gateway/BinData.h"
#include "core/gateway/IHandler.h"

namespace sigvale {

class InstallEncCertHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  std::u16string storeName_;
  bool gmmode_ = false;
  BinData signCert_;
  BinData encCert_;
  BinData encSymmKey_;
  BinData iv_;
  BinData encPrivateKey_;
  uint32_t symmAlg_ = 0;
  uint32_t option_ = 0;  // read and logged only
};

}  // namespace sigvale
