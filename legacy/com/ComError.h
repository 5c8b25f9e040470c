#pragma once
// Error information of the legacy object: the description "%04d:%s:0x%08x(%08x)" of a fixed
// site number, a message, the HRESULT and the thread's last system error (lower-case digits,
// at most 1023 characters); the class's registered ProgID as source and ILumSigvaleCtl as
// interface.
#include <cstdint>

#include "platform/objsrv/Variant.h"

namespace sigvale::legacy {

// The sites that report errors, with their messages.
struct ComErrorSite {
  int site;
  const char* message;  // UTF-8
};
inline constexpr ComErrorSite kSiteVersionUnread{45, "读取版本信息时出错"};
inline constexpr ComErrorSite kSiteBadRequest{65, "bad reqOpt or reqParams"};
inline constexpr ComErrorSite kSiteNoAnswer{73, "error in handleReq"};

inline constexpr platform::objsrv::HRESULT kHrVersionUnread = 0x80000001;
inline constexpr platform::objsrv::HRESULT kHrBadRequest = 0x80000002;
inline constexpr platform::objsrv::HRESULT kHrNoAnswer = 0x80000003;

std::u16string comErrorDescription(const ComErrorSite& where, platform::objsrv::HRESULT hr, uint32_t lastError);

// The error information for `where` with `hr` in it; the result's HRESULT is `returned`.
platform::objsrv::CallResult reportComError(const ComErrorSite& where, platform::objsrv::HRESULT hr,
                                            uint32_t lastError, platform::objsrv::HRESULT returned);

}  // namespace sigvale::legacy
