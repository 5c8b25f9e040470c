#pragma once
// "/crl/verifyCrl": checks a CRL's signature against the issuing CA certificate. A signature that
// does not verify is data ("verifyResult", "lastError"), not an error.
#include "core/gateway/BinData.h"
#include "core/gateway/IHandler.h"

namespace sigvale {

class VerifyCrlHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  BinData crl_;
  BinData caCert_;
};

}  // namespace sigvale
