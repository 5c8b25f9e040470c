#pragma once
// "/crl/parseCrl": a CRL as the "crlInfo" object, with its revoked entries and its Base64.
#include "core/gateway/BinData.h"
#include "core/gateway/IHandler.h"

namespace sigvale {

class ParseCrlHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  BinData crl_;
};

}  // namespace sigvale
