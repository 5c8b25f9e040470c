#include "legacy/dispatch/HandleReq.h"

#include "legacy/handlers/RouteTable.h"
#include "legacy/util/TextConv.h"

namespace sigvale::legacy {

ReqOutcome handleReqWith(const RouteTable& table, std::u16string_view route, std::u16string_view params) {
  ReqOutcome outcome;
  std::string paramsUtf8;
  utf16ToUtf8(params, paramsUtf8);  // a text that does not convert is empty and fails to parse
  const Route* found = nullptr;
  for (size_t i = 0; i < table.count && found == nullptr; ++i) {
    if (table.routes[i].name == route) found = &table.routes[i];
  }
  if (found == nullptr || found->create == nullptr) return outcome;
  // A handler must not throw; should one do so anyway (memory), the request fails, the server does not.
  try {
    std::unique_ptr<IHandler> handler = found->create();
    if (!handler || !handler->doInitReq(paramsUtf8)) return outcome;
    std::string answer;
    const bool answered = handler->doGetResp(answer);
    handler.reset();
    if (!answered) {
      outcome.status = ReqStatus::NoAnswer;
      return outcome;
    }
    outcome.status = ReqStatus::Answered;
    utf8ToUtf16(answer, outcome.answer);
  } catch (const std::exception&) {
    outcome.status = ReqStatus::NoAnswer;
    outcome.answer.clear();
  }
  return outcome;
}

ReqOutcome handleReq(std::u16string_view route, std::u16string_view params) {
  return handleReqWith(serverRoutes(), route, params);
}

}  // namespace sigvale::legacy
