#pragma once
// The server's own file version, as "ver" and "/Server/version" report it.
#include <cstdint>
#include <string>

namespace sigvale::legacy {

// 0 with "major.minor.build.revision" (3.6.0.2 for this release); 1 when the executable's own
// path cannot be found (or is longer than 256 characters); 2 when the file carries no version.
uint32_t readSelfVer(std::u16string& out);

}  // namespace sigvale::legacy
