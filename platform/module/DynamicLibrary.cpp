#include "platform/module/DynamicLibrary.h"

#include <dlfcn.h>

#include "platform/text/Utf.h"

namespace sigvale::platform {

ModuleHandle loadLibrary(const std::u16string& path, std::string* error) {
  if (path.empty()) return nullptr;
  // RTLD_NODELETE: a later dlclose by anyone never takes the code away under the caller.
  void* h = ::dlopen(text::toU8(path).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (h == nullptr && error != nullptr) {
    const char* msg = ::dlerror();
    *error = msg ? msg : "cannot load library";
  }
  return h;
}

void* procAddress(ModuleHandle module, const char* name) {
  return module && name ? ::dlsym(module, name) : nullptr;
}

}  // namespace sigvale::platform
