#pragma once
// "/skf/certStore/skfGenCsr": a key pair on a token (new, or an existing container's) and a
// PKCS#10 request for it.
#include <string>
#include <vector>

#include "core/gateway/BinData.h"
#include "core/gateway/IHandler.h"

namespace sigvale {

class SkfGenCsrHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  uint32_t mode_ = 0;
  std::u16string subject_;
  std::u16string provName_;
  uint32_t provType_ = 0;
  std::u16string containerName_;
  uint32_t keySpec_ = 0;
  uint32_t keyAlg_ = 0;
  uint32_t hashAlg_ = 0;
  uint32_t opation_ = 0;
};

}  // namespace sigvale
