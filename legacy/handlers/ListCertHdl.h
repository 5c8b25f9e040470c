#pragma once
// "/CertStore/listCerts": every certificate of one system store with its key place.
#include <cstdint>
#include <string>
#include <vector>

#include "legacy/dispatch/IHandler.h"
#include "legacy/util/BinData.h"

namespace sigvale::legacy {

class listCertHdl final : public IHandler {
 public:
  bool doInitReq(const std::string& paramsUtf8) override;
  bool doGetResp(std::string& answerUtf8) override;

 private:
  std::u16string certStoreName_;
  bool needB64_ = false;
};

}  // namespace sigvale::legacy
