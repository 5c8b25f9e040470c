#pragma once
// "/skf/certStore/skfInstallEncCert": imports the enveloped encryption key pair into the container
// of the signature key and stores the encryption certificate beside it.
#include <string>
#include <vector>

#include "core/gateway/BinData.h"
#include "core/gateway/IHandler.h"

namespace sigvale {

class SkfInstallEncCertHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  std::u16string certStoreName_;
  bool gmMode_ = false;
  BinData b64SignCert_;
  BinData b64EncCert_;
  BinData b64EncSymmKey_;
  BinData b64Iv_;
  BinData b64EncPrivateKey_;
  uint32_t symmAlg_ = 0;
  uint32_t option_ = 0;
};

}  // namespace sigvale
