#include "platform/module/ModuleInfo.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include "platform/text/Utf.h"

namespace sigvale::platform {

namespace {

ModuleLocation splitPath(const std::string& path) {
  ModuleLocation loc;
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) {
    loc.fileName = text::toU16(path);
    return loc;
  }
  loc.directory = text::toU16(path.substr(0, slash));
  loc.fileName = text::toU16(path.substr(slash + 1));
  return loc;
}

}  // namespace

ModuleLocation moduleLocationOf(const void* addressInModule) {
  Dl_info info{};
  if (dladdr(addressInModule, &info) == 0 || info.dli_fname == nullptr) return ModuleLocation{};
  std::string path = info.dli_fname;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) != nullptr) path = resolved;
  return splitPath(path);
}

ModuleLocation executableLocation() {
  char resolved[PATH_MAX];
  if (realpath("/proc/self/exe", resolved) == nullptr) return ModuleLocation{};
  return splitPath(resolved);
}

std::u16string moduleFileVersion() { return text::toU16(SIGVALE_FILE_VERSION); }

}  // namespace sigvale::platform
