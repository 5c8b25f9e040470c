#pragma once
// "/InstallSignCert/installSignCert": installs the certificates of a PKCS#7 chain. The one whose
// public key has a key-pair record goes to the named store linked to its container; the others
// are authority certificates ("caCertStoreName" is read, not used).
#include <string>

#include "legacy/dispatch/IHandler.h"
#include "legacy/util/BinData.h"

namespace sigvale::legacy {

class installSignCertHdl final : public IHandler {
 public:
  bool doInitReq(const std::string& paramsUtf8) override;
  bool doGetResp(std::string& answerUtf8) override;

 private:
  std::u16string certStoreName_;
  std::u16string caCertStoreName_;
  BinData signCertP7_;
};

}  // namespace sigvale::legacy
