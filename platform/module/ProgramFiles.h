#pragma once
// The Program Files folder (SHGetSpecialFolderPathA with CSIDL_PROGRAM_FILES stand-in):
// SIGVALE_PROGRAM_FILES when set, else <profile root>/ProgramFiles. Not created.
#include <string>

namespace sigvale::platform {

std::string programFilesFolder();

}  // namespace sigvale::platform
