#pragma once

namespace sigvale {

// Reads COREEXT1.cfg next to the library and, when it says LOG=ON, starts the rotating log
// below the library's folder. Later calls do nothing.
void startConfiguredLog();

}  // namespace sigvale
