#pragma once
// "/Pkcs7/parsePkcs7": what a PKCS#7 message is and holds (kind, certificates, signed content),
// and the message itself in Base64.
#include <cstdint>
#include <string>

#include "legacy/dispatch/IHandler.h"

namespace sigvale::legacy {

class parsePkcs7Hdl final : public IHandler {
 public:
  bool doInitReq(const std::string& paramsUtf8) override;
  bool doGetResp(std::string& answerUtf8) override;

 private:
  uint32_t inType_ = 0;
  std::u16string inParam_;
  bool certs_ = false;
  bool content_ = false;
  bool b64_ = false;
};

}  // namespace sigvale::legacy
