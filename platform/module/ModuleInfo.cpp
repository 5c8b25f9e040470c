#include "platform/module/ModuleInfo.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include "platform/module/FileVersion.h"
#include "platform/text/Utf.h"

namespace sigvale::platform {

ModuleLocation moduleLocationOf(const void* addressInModule) {
  ModuleLocation loc;
  Dl_info info{};
  if (dladdr(addressInModule, &info) == 0 || info.dli_fname == nullptr) return loc;
  std::string path = info.dli_fname;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) != nullptr) path = resolved;
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) {
    loc.fileName = text::toU16(path);
    return loc;
  }
  loc.directory = text::toU16(path.substr(0, slash));
  loc.fileName = text::toU16(path.substr(slash + 1));
  return loc;
}

std::u16string moduleFileVersion() {
  const ModuleLocation self = moduleLocationOf(reinterpret_cast<const void*>(&moduleFileVersion));
  if (self.fileName.empty()) return {};
  const auto version = readFileVersion(text::toU8(self.directory + kPathSeparator + self.fileName));
  return version ? formatFileVersion(*version) : std::u16string();
}

}  // namespace sigvale::platform
