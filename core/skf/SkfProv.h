#pragma once
// One vendor library bound for the process: loaded on first use of its provider name, its SKF
// entry points looked up by name, kept (and never unloaded) until the process ends. Device,
// application and container objects point back at it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/gateway/ResultCodes.h"
#include "core/skf/SkfFunctions.h"
#include "core/skf/SkfProvInfo.h"

namespace sigvale {

class SkfDev;

// A call through an entry point the library does not export (or a library that did not load).
inline constexpr uint32_t kSkfNoEntryPoint = rc::kSkfReserved1E;

class SkfProv final {
 public:
  SkfProv(std::u16string name, std::u16string path) : name_(std::move(name)), path_(std::move(path)) {}
  SkfProv(const SkfProv&) = delete;
  SkfProv& operator=(const SkfProv&) = delete;

  // Loads the library and looks up every name of the binding list; only the first call does it.
  void bind();

  const std::u16string& name() const { return name_; }
  const std::u16string& path() const { return path_; }
  bool loaded() const { return module_ != nullptr; }
  bool hasEntry(SkfFn fn) const { return entries_[static_cast<size_t>(fn)] != nullptr; }

  // Calls an entry point with its typed signature; kSkfNoEntryPoint when it is null.
  template <class Fn, class... Args>
  uint32_t call(SkfFn fn, Args... args) const {
    auto f = reinterpret_cast<Fn>(entries_[static_cast<size_t>(fn)]);
    return f ? f(args...) : kSkfNoEntryPoint;
  }

  // Names of the present devices.
  uint32_t listDev(std::vector<std::u16string>& names) const;
  // Connects a listed device into a target that is not connected.
  uint32_t connectDev(const std::u16string& name, SkfDev& target) const;

 private:
  std::u16string name_;
  std::u16string path_;
  void* module_ = nullptr;
  bool bound_ = false;
  SkfEntryPoints entries_{};
};

// The cached binding for the provider's name, or a new one; never null, always 0. The object
// lives until the process ends. Safe to call from several threads at once.
uint32_t getSkfProv(const SkfProvInfo& info, SkfProv*& out);

}  // namespace sigvale
