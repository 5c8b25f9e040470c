#pragma once
// A library loaded by path at run time (LoadLibraryW / GetProcAddress stand-in).
// Libraries are never unloaded: callers may keep function pointers for the life of the process.
#include <string>

namespace sigvale::platform {

// Only absolute paths are loaded: an empty or relative path fails like a missing file.
bool isLoadablePath(const std::string& path);

class DynamicLibrary final {
 public:
  // Loads the library; check loaded() and error().
  explicit DynamicLibrary(const std::string& path);
  bool loaded() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }
  // Address of an exported symbol, or null.
  void* symbol(const char* name) const;

  template <class Fn>
  Fn function(const char* name) const {
    return reinterpret_cast<Fn>(symbol(name));
  }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace sigvale::platform
