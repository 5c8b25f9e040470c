/*
 * Connects the scriptable object's dispatch calls to the request dispatch. doInvoke sends DISPID 1
 * to getVer and any other member to reqHdl, after converting the first two arguments to text.
 * reqHdl cuts each argument at its first zero character and runs handleReqWith over the object's
 * route table while a PickedFilesScope over picked_ is alive. It then turns the outcome into a
 * returned value or, through reportComError with the thread's last error, into error information.
 */
#include "legacy/com/LumSigvaleCtl.h"

#include "legacy/com/ComError.h"
#include "legacy/com/LegacyIdentity.h"
#include "legacy/handlers/RouteTable.h"
#include "legacy/util/SelfVersion.h"
#include "platform/win/WinTypes.h"

namespace sigvale::legacy {

using namespace platform::objsrv;

namespace {

// A BSTR argument is read up to its first zero character.
std::u16string upToZero(const std::u16string& s) { return s.substr(0, s.find(u'\0')); }

}  // namespace

LumSigvaleCtl::LumSigvaleCtl(const RouteTable& routes)
    : DispatchObject(kClsidLumSigvaleCtl, kTypeLib.interfaces.front(),
                     INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA),
      routes_(routes) {}

// The default object dispatches over the server's own table from serverRoutes().
LumSigvaleCtl::LumSigvaleCtl() : LumSigvaleCtl(serverRoutes()) {}

// Any DISPID other than kDispidVer is treated as reqHdl. Both arguments must convert to BSTR text,
// or the call fails with DISP_E_TYPEMISMATCH before anything is dispatched.
CallResult LumSigvaleCtl::doInvoke(const MemberInfo& member, std::vector<Variant>& args) {
  if (member.dispid == kDispidVer) return getVer();
  std::u16string reqOpt, reqParams;
  if (!succeeded(toBstr(args[0], reqOpt)) || !succeeded(toBstr(args[1], reqParams))) {
    return CallResult::fail(DISP_E_TYPEMISMATCH);
  }
  return reqHdl(reqOpt, reqParams);
}

CallResult LumSigvaleCtl::getVer() {
  std::u16string version;
  if (readSelfVer(version) != 0) {
    // S_FALSE without a value; the error information says why.
    return reportComError(kSiteVersionUnread, kHrVersionUnread, platform::GetLastError(), S_FALSE);
  }
  return CallResult::ok(std::move(version));
}

CallResult LumSigvaleCtl::reqHdl(const std::u16string& reqOpt, const std::u16string& reqParams) {
  // The scope over picked_ is held until reqHdl returns, so it covers the handler's whole run.
  const PickedFilesScope pickedScope(picked_);
  // For example, u"/Dec/dec" followed by a zero and more text reaches dispatch as u"/Dec/dec". A
  // string without a zero is passed whole, because find returns npos and substr(0, npos) takes
  // everything.
  ReqOutcome outcome = handleReqWith(routes_, upToZero(reqOpt), upToZero(reqParams));
  switch (outcome.status) {
    case ReqStatus::Answered:
      return CallResult::ok(std::move(outcome.answer));
    case ReqStatus::BadRequest:
      return reportComError(kSiteBadRequest, kHrBadRequest, platform::GetLastError(), kHrBadRequest);
    case ReqStatus::NoAnswer:
    // Any status outside the three named ones is also reported as NoAnswer.
    default:
      return reportComError(kSiteNoAnswer, kHrNoAnswer, platform::GetLastError(), kHrNoAnswer);
  }
}

}  // namespace sigvale::legacy
