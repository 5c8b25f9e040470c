#pragma once
// Where a running server of a class listens: the running-object record a server leaves under
// the profile root ("run/objsrv/<clsid>": process id and port) while it serves.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/objsrv/Guid.h"

namespace sigvale::platform::objsrv {

bool recordRunning(const Guid& clsid, uint16_t port);
// Removes the record when it is this process's own.
void clearRunning(const Guid& clsid);
// The port of a live server of the class, when one has recorded itself.
std::optional<uint16_t> runningPort(const Guid& clsid);

}  // namespace sigvale::platform::objsrv
