#pragma once
// Where a loaded module lives (GetModuleFileNameW stand-in) and its file version
// (the version resource stand-in: compiled in from the build).
#include <string>

namespace sigvale::platform {

struct ModuleLocation {
  std::u16string directory;  // without a trailing separator
  std::u16string fileName;   // text after the last separator
};

// Location of the module (executable or shared library) that contains `addressInModule`.
// Empty fields when the loader cannot tell.
ModuleLocation moduleLocationOf(const void* addressInModule);

// Location of the running program's file, symbolic links resolved (the loader's record of a
// program started through PATH holds only the name it was started by).
ModuleLocation executableLocation();

// "major.minor.build.revision" of this build.
std::u16string moduleFileVersion();

// Separator used when joining paths on this platform.
inline constexpr char16_t kPathSeparator = u'/';

}  // namespace sigvale::platform
