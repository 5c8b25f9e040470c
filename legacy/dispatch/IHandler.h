#pragma once
// The handler interface of the legacy server. One handler object serves one request:
//
//   doInitReq(params)  reads the request fields from the UTF-8 parameter text (with
//                      RequestFields, in the order the route lists them) into members;
//                      false when a field is missing or of the wrong type. The request then
//                      fails as "bad reqOpt or reqParams" and doGetResp is not called.
//   doGetResp(answer)  does the work and stores the whole UTF-8 answer text (AnswerWriter).
//                      It returns true also when the operation failed: failures travel in the
//                      answer as retCode/retMsg. False only when no answer could be produced.
//
// A handler keeps no state beyond its request and must not throw.
#include <string>

namespace sigvale::legacy {

class IHandler {
 public:
  virtual ~IHandler() = default;
  virtual bool doInitReq(const std::string& paramsUtf8) = 0;
  virtual bool doGetResp(std::string& answerUtf8) = 0;
};

}  // namespace sigvale::legacy
