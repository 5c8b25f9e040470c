#pragma once
// The legacy server's route table: 21 routes, matched in order.
//
// Adding a handler (see VersionInfoHdl for a complete one):
//  1. legacy/handlers/<Name>Hdl.{h,cpp}: a final class deriving from IHandler
//     (legacy/dispatch/IHandler.h), named as the route's handler class (e.g. signHdl).
//     doInitReq: RequestFields f; return f.parse(params) && f.readStr("...", member_) && ...;
//       fields in the order the route lists them; every one is required.
//     doGetResp: AnswerWriter w; writeRetOk(w) / writeRetErr(w, code, u"text"); data members;
//       answer = w.finish(); return true (operation failures are answers, not false).
//     Payloads: parseIn / parseOut (legacy/util/DataCarrier.h); files a request names are
//     opened only through openRequestFile (legacy/util/RequestFile.h).
//  2. Add the .cpp to sigvale_legacy in legacy/CMakeLists.txt.
//  3. In RouteTable.cpp replace the route's nullptr with &makeHandler<Name>.
//  4. Drive it with handleReq(route, params) in tests/legacy (no server needed).
#include "legacy/dispatch/HandleReq.h"

namespace sigvale::legacy {

const RouteTable& serverRoutes();

// The factory of a handler class, for the table.
template <typename Handler>
std::unique_ptr<IHandler> makeHandler() {
  return std::make_unique<Handler>();
}

}  // namespace sigvale::legacy
