#include "platform/module/ModuleInfo.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>

#include <cstdint>

#include "platform/module/FileVersion.h"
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

// Whether the address lies in a loaded segment of the program itself (the loader lists the
// program first).
bool inMainProgram(const void* address) {
  struct Query {
    uintptr_t address;
    bool inside;
  } query{reinterpret_cast<uintptr_t>(address), false};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        auto* q = static_cast<Query*>(data);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
          if (ph.p_type == PT_LOAD && q->address >= start && q->address < start + ph.p_memsz) q->inside = true;
        }
        return 1;  // the first entry only
      },
      &query);
  return query.inside;
}

}  // namespace

ModuleLocation moduleLocationOf(const void* addressInModule) {
  // The loader's name for the program is only the name it was started by (no folder when it was
  // found through PATH).
  if (inMainProgram(addressInModule)) return executableLocation();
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

std::u16string moduleFileVersion() {
  const ModuleLocation self = moduleLocationOf(reinterpret_cast<const void*>(&moduleFileVersion));
  if (self.fileName.empty()) return {};
  const auto version = readFileVersion(text::toU8(self.directory + kPathSeparator + self.fileName));
  return version ? formatFileVersion(*version) : std::u16string();
}

}  // namespace sigvale::platform
