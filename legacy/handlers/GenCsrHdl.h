#pragma once
// "/Csr/genCsr": makes a key pair in a provider container (mode 1) or takes an existing one
// (mode 2), writes its key-pair record and answers a PKCS#10 request for it. "hashAlg" is read,
// not used.
#include <cstdint>
#include <string>

#include "legacy/dispatch/IHandler.h"

namespace sigvale::legacy {

class genCSRHdl final : public IHandler {
 public:
  bool doInitReq(const std::string& paramsUtf8) override;
  bool doGetResp(std::string& answerUtf8) override;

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

}  // namespace sigvale::legacy
