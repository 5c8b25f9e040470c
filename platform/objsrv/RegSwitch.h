#pragma once
// The registration switches of a local server's command line.
#include <string>
#include <vector>

namespace sigvale::platform::objsrv {

enum class RegSwitch { Serve, RegServer, UnregServer, RegServerPerUser, UnregServerPerUser };

// The first argument that is "-" or "/" followed by exactly one of the switch words (any
// letter case) decides; further words are ignored. Anything else means: run as a server.
RegSwitch parseRegSwitch(const std::vector<std::string>& args);

}  // namespace sigvale::platform::objsrv
