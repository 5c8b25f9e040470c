#pragma once
// "/skf/cert/skfParseCert": describes a certificate and looks for its key on the tokens of the
// named providers, in order.
#include <string>
#include <vector>

#include "core/gateway/BinData.h"
#include "core/gateway/IHandler.h"

namespace sigvale {

class SkfParseCertHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  std::vector<std::u16string> certStoreNames_;
  BinData b64Cert_;
};

}  // namespace sigvale
