#pragma once
// Registration of a local server's classes and type library into the classes of the machine
// (HKEY_LOCAL_MACHINE\Software\Classes) or of the current user (HKEY_CURRENT_USER\...), which
// HKEY_CLASSES_ROOT merges.
//
// Class key CLSID\{clsid}, created fresh (an older key is removed first):
//   (default)                       description
//   Programmable                    empty key
//   LocalServer32 (default)         "<executable path>" (quoted)
//   LocalServer32 ServerExecutable  <executable path>
//   TypeLib (default)               {libid}
//   Version (default)               major.minor of the type library
// Unregistration removes the class key whole; CLSID itself stays.
#include <optional>
#include <string>
#include <string_view>

#include "platform/objsrv/HResult.h"
#include "platform/objsrv/ServerDescription.h"

namespace sigvale::platform::objsrv {

enum class RegScope { Machine, User };

HRESULT registerServer(const ServerDescription& server, RegScope scope, const std::string& executablePath);
HRESULT unregisterServer(const ServerDescription& server, RegScope scope);

// The executable HKEY_CLASSES_ROOT names for the class (LocalServer32's ServerExecutable,
// else its default value without quotes); nullopt when the class is not registered.
std::optional<std::string> localServerOf(const Guid& clsid);

// CLSIDFromProgID: the class HKEY_CLASSES_ROOT\<progId>\CLSID names, else that of the ProgID
// its CurVer names; nullopt when the ProgID is not registered.
std::optional<Guid> classOfProgId(std::string_view progId);

}  // namespace sigvale::platform::objsrv
