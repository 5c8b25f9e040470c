#pragma once
// The start of a local server's process: a registration switch does its work and ends the
// process; otherwise the server registers its class objects, serves, and ends when unused.
#include <string>
#include <vector>

#include "platform/objsrv/ServerDescription.h"

namespace sigvale::platform::objsrv {

// Returns the process exit code: 0 for success; for a failed registration the low byte of
// the HRESULT (1 when that byte is 0), since an exit code keeps only 8 bits.
int serverMain(const ServerDescription& server, const std::vector<std::string>& args);

// The running executable's full path (GetModuleFileNameW(NULL) stand-in).
std::string ownExecutablePath();

}  // namespace sigvale::platform::objsrv
