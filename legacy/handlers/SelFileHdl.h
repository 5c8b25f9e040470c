#pragma once
// "/FileUtil/SelFile": the platform's open or save dialog; answers the chosen path (empty when
// cancelled). The pick is recorded for the calling object (PickedFiles).
#include <string>

#include "legacy/dispatch/IHandler.h"

namespace sigvale::legacy {

class selFileHdl final : public IHandler {
 public:
  bool doInitReq(const std::string& paramsUtf8) override;
  bool doGetResp(std::string& answerUtf8) override;

 private:
  bool isOpen_ = true;
  std::u16string title_, filter_;
};

}  // namespace sigvale::legacy
