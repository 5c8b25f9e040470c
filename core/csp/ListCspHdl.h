#pragma once
// "/win/certStore/listCsp": the installed cryptographic service providers.
#include <cstdint>
#include <string>
#include <vector>

#include "core/gateway/BinData.h"
#include "core/gateway/IHandler.h"

namespace sigvale {

class ListCspHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  uint32_t mode_ = 0;     // read and logged only
  std::u16string param_;  // read and logged only
};

}  // namespace sigvale
