/*
 * Returns SIGVALE_PROGRAM_FILES when it is set and not empty, since an empty value counts as
 * unset; otherwise it returns the profile root plus /ProgramFiles, or an empty string when there
 * is no root.
 */
#include "platform/module/ProgramFiles.h"

#include <cstdlib>

#include "platform/profile/Profile.h"

namespace sigvale::platform {

std::string programFilesFolder() {
  if (const char* env = std::getenv("SIGVALE_PROGRAM_FILES"); env != nullptr && *env != '\0') return env;
  const std::string root = profileRootPath();
  return root.empty() ? std::string() : root + "/ProgramFiles";
}

}  // namespace sigvale::platform
