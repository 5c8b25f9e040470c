#pragma once
// "/skf/certStore/skfListProv": the SKF providers installed on the machine.
#include <string>

#include "core/gateway/IHandler.h"

namespace sigvale {

class SkfListProvHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  uint32_t mode_ = 0;
  std::u16string param_;
};

}  // namespace sigvale
