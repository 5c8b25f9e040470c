#include "legacy/com/ComError.h"

#include <cstdio>

#include "legacy/com/LegacyIdentity.h"
#include "platform/registry/Registry.h"
#include "platform/text/Utf.h"

namespace sigvale::legacy {

namespace {

// ProgIDFromCLSID; the built-in ProgID when the class is not registered (a server started by
// hand or by a service manager).
std::u16string registeredProgId() {
  platform::RegKey k;
  std::u16string progId;
  const std::u16string key = u"CLSID\\" + text::toU16(kClsidLumSigvaleCtl.upper()) + u"\\ProgID";
  if (k.open(HKEY_CLASSES_ROOT, key) == static_cast<platform::LSTATUS>(platform::ERROR_SUCCESS) &&
      k.getString(u"", progId) == static_cast<platform::LSTATUS>(platform::ERROR_SUCCESS) && !progId.empty()) {
    return progId;
  }
  return text::toU16(kProgId);
}

}  // namespace

std::u16string comErrorDescription(const ComErrorSite& where, platform::objsrv::HRESULT hr, uint32_t lastError) {
  char text[1024];
  std::snprintf(text, sizeof(text), "%04d:%s:0x%08x(%08x)", where.site, where.message, hr, lastError);
  // The thread's ANSI code page here is UTF-8.
  return text::toU16(text);
}

platform::objsrv::CallResult reportComError(const ComErrorSite& where, platform::objsrv::HRESULT hr,
                                            uint32_t lastError, platform::objsrv::HRESULT returned) {
  platform::objsrv::CallResult r;
  r.hr = returned;
  r.error.hr = returned;
  r.error.source = registeredProgId();
  r.error.iid = kIidILumSigvaleCtl.upper();
  r.error.description = comErrorDescription(where, hr, lastError);
  return r;
}

}  // namespace sigvale::legacy
