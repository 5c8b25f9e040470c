#pragma once
// "/pkcs7/parsePkcs7": a PKCS#7 message as the "pkcs7Info" object.
#include <string>

#include "core/gateway/IHandler.h"

namespace sigvale {

class ParsePkcs7Hdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  uint32_t inType_ = 0;
  std::u16string inParam_;
  bool needCerts_ = false;
  bool needContent_ = false;
  bool needB64_ = false;
};

}  // namespace sigvale
