#pragma once
// "/InstallEncCert/installEncCert": installs an encryption certificate with the private key the
// authority sent enveloped to the user's signing key (see EncKeyImport.h for the two modes).
#include <cstdint>
#include <string>

#include "legacy/dispatch/IHandler.h"
#include "legacy/pki/StoreCertInfo.h"
#include "legacy/util/BinData.h"

namespace sigvale::legacy {

class installEncCertHdl final : public IHandler {
 public:
  bool doInitReq(const std::string& paramsUtf8) override;
  bool doGetResp(std::string& answerUtf8) override;

 private:
  // 0 with the installed record, or the failure code.
  uint32_t install(StoreCertInfo& out);

  std::u16string certStoreName_;
  uint32_t mode_ = 0;
  BinData signCert_;
  BinData userSeal_;
  BinData encUserCert_;
  BinData encUserPrivateKey_;
  uint32_t symmAlg_ = 0;
  BinData iv_;
};

}  // namespace sigvale::legacy
