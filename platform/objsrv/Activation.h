#pragma once
// What COM activation does for a local server, for native clients: find the class in
// HKEY_CLASSES_ROOT, reach its running server or start the one LocalServer32 names, connect.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/objsrv/Guid.h"
#include "platform/objsrv/ObjectConnection.h"

namespace sigvale::platform::objsrv {

struct ActivationOptions {
  std::chrono::milliseconds startTimeout{10000};  // for a server that has to be started
};

// S_OK with a connected object; REGDB_E_CLASSNOTREG when the class is not registered;
// CO_E_SERVER_EXEC_FAILURE when its server cannot be started or reached (`why` says more).
HRESULT createInstance(const Guid& clsid, std::unique_ptr<ObjectConnection>& out, std::string& why,
                       const ActivationOptions& options = {});

// The same for a class named by its CLSID in text form or by a ProgID; CO_E_CLASSSTRING when
// the text is neither a CLSID nor a registered ProgID.
HRESULT createInstance(std::string_view clsidOrProgId, std::unique_ptr<ObjectConnection>& out, std::string& why,
                       const ActivationOptions& options = {});

}  // namespace sigvale::platform::objsrv
