#pragma once
// Where a loaded module lives (GetModuleFileNameW stand-in) and its file version.
#include <string>

namespace sigvale::platform {

struct ModuleLocation {
  std::u16string directory;  // without a trailing separator
  std::u16string fileName;   // text after the last separator
};

// Location of the module (executable or shared library) that contains `addressInModule`.
// Empty fields when the loader cannot tell.
ModuleLocation moduleLocationOf(const void* addressInModule);

// Location of the running program's file, symbolic links resolved.
ModuleLocation executableLocation();

// "major.minor.build.revision" read from the file that holds this code; empty when unreadable.
std::u16string moduleFileVersion();

// Separator used when joining paths on this platform.
inline constexpr char16_t kPathSeparator = u'/';

}  // namespace sigvale::platform
