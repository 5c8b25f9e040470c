#pragma once
// "/win/certStore/genCsr": a key pair in a provider (new, or an existing container) and a signed request for it; the key-pair record lets the issued certificate find the container later.
#include <cstdint>
#include <string>
#include <vector>

#include "core/gateway/BinData.h"
#include "core/gateway/IHandler.h"

namespace sigvale {

class GenCsrHdl final : public IHandler {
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
  uint32_t genFlags_ = 0;  // the "opation" field
};

}  // namespace sigvale
