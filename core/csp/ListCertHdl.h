#pragma once
// "/win/certStore/listCerts": the certificates of several system stores with their key locations.
#include <cstdint>
#include <string>
#include <vector>

#include "core/gateway/BinData.h"
#include "core/gateway/IHandler.h"

namespace sigvale {

class ListCertHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  std::vector<std::u16string> storeNames_;
  bool needB64_ = false;
};

}  // namespace sigvale
