#pragma once
// The request dispatch: a route and its JSON parameter text in, an answer text or one of two
// dispatch failures out. Plain logic, usable without the object server.
#include <memory>
#include <string>
#include <string_view>

#include "legacy/dispatch/IHandler.h"

namespace sigvale::legacy {

using HandlerFactory = std::unique_ptr<IHandler> (*)();

struct Route {
  std::u16string_view name;
  HandlerFactory create;  // null: the route has no handler yet and is refused
};

struct RouteTable {
  const Route* routes;
  size_t count;
};

enum class ReqStatus {
  Answered,    // `answer` holds the handler's answer
  BadRequest,  // unknown route, or doInitReq false: "bad reqOpt or reqParams"
  NoAnswer,    // doGetResp false: "error in handleReq"
};

struct ReqOutcome {
  ReqStatus status = ReqStatus::BadRequest;
  std::u16string answer;  // empty also when the answer did not convert to UTF-16
};

// Dispatch over the server's own route table (legacy/handlers/RouteTable.cpp).
ReqOutcome handleReq(std::u16string_view route, std::u16string_view params);
// The same over any table; the first name equal to `route` (same UTF-16 units) is taken.
ReqOutcome handleReqWith(const RouteTable& table, std::u16string_view route, std::u16string_view params);

}  // namespace sigvale::legacy
