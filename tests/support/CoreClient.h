#pragma once
// Calls a built core library through its exports, as a host would.
#include <cstdint>
#include <string>

#include "platform/dynlib/DynamicLibrary.h"

namespace sigvale::test {

struct Answer {
  uint32_t code = 0;       // the export's result
  std::string json;        // UTF-8 answer when code is 0
};

class CoreClient {
 public:
  // Loads the standard edition (default) or a library file at `path`.
  explicit CoreClient(const std::string& path = standardEditionPath());
  static std::string standardEditionPath();
  static std::string tokenEditionPath();

  void init() const;
  Answer callU8(const std::string& route, const std::string& params) const;
  Answer callU16(const std::u16string& route, const std::u16string& params) const;
  void* symbol(const char* name) const { return lib_.symbol(name); }

 private:
  platform::DynamicLibrary lib_;
};

}  // namespace sigvale::test
