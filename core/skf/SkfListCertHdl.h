#pragma once
// "/skf/certStore/skfListCerts": every certificate on the tokens of one provider, with where its
// key is.
#include <string>

#include "core/gateway/IHandler.h"

namespace sigvale {

class SkfListCertHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  std::u16string certStoreName_;
  bool needB64_ = false;
};

}  // namespace sigvale
