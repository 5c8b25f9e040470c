#include "platform/dynlib/DynamicLibrary.h"

#include <dlfcn.h>

namespace sigvale::platform {

bool isLoadablePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

DynamicLibrary::DynamicLibrary(const std::string& path) {
  // dlopen("") answers the host program itself and a bare name searches the library path: a
  // library named by a setting is loaded from exactly that file or not at all.
  if (!isLoadablePath(path)) {
    error_ = "cannot load '" + path + "': not an absolute path";
    return;
  }
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* e = dlerror();
    error_ = e ? e : "cannot load " + path;
  }
}

void* DynamicLibrary::symbol(const char* name) const {
  return handle_ ? dlsym(handle_, name) : nullptr;
}

}  // namespace sigvale::platform
