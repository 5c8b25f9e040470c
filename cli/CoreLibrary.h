#pragma once
// The core library's exports, loaded by path.
#include <cstdint>
#include <string>

#include "platform/dynlib/DynamicLibrary.h"

namespace sigvale::cli {

struct HdlBuf {
  void* p;
  uint32_t l;
};
using MemAlloc = void* (*)(uint32_t);

class CoreLibrary final {
 public:
  explicit CoreLibrary(const std::string& path);
  // Empty when the library and all its exports were found.
  const std::string& error() const { return error_; }

  void init() const { init_(); }
  uint32_t requestU8(const std::string& route, const std::string& params, std::string& answer) const;
  uint32_t requestU16(const std::u16string& route, const std::u16string& params, std::u16string& answer) const;

 private:
  platform::DynamicLibrary lib_;
  std::string error_;
  void (*init_)() = nullptr;
  uint32_t (*u8_)(const char*, HdlBuf*, HdlBuf*, MemAlloc) = nullptr;
  uint32_t (*u16_)(const char16_t*, HdlBuf*, HdlBuf*, MemAlloc) = nullptr;
};

}  // namespace sigvale::cli
