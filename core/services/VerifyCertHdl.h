#pragma once
// "/cert/verifyCert": checks a certificate's signature with the public key of a CA certificate
// (signature only: no validity period, name chaining or revocation).
#include "core/gateway/BinData.h"
#include "core/gateway/IHandler.h"

namespace sigvale {

class VerifyCertHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  BinData b64Cert_;
  BinData b64CaCert_;
};

}  // namespace sigvale
