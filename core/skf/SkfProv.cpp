#include "core/skf/SkfProv.h"

#include <memory>
#include <mutex>

#include "core/gateway/Log.h"
#include "core/skf/SkfDev.h"
#include "core/skf/SkfNames.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/text/Utf.h"

namespace sigvale {

namespace {

struct ProvCacheEntry {
  std::u16string provName;
  std::u16string provPath;
  std::unique_ptr<SkfProv> prov;
};

// Process-wide and never shrunk, so the SkfProv pointers handed out stay valid. Hosts may call
// the exports from several threads: the lock covers lookup, load and append together so that a
// provider is loaded only once.
std::mutex& cacheMutex() {
  static std::mutex m;
  return m;
}
std::vector<ProvCacheEntry>& cache() {
  static auto* entries = new std::vector<ProvCacheEntry>;
  return *entries;
}

}  // namespace

void SkfProv::bind() {
  if (bound_) return;
  bound_ = true;
  // Libraries stay loaded for the life of the process: the object is deliberately leaked.
  auto* lib = new platform::DynamicLibrary(text::toU8(path_));
  if (!lib->loaded()) {
    log().error("SKF provider {}: library {} not loaded: {}", logText(name_), logText(path_), lib->error());
    delete lib;
    return;
  }
  module_ = lib;
  size_t missing = 0;
  for (size_t i = 0; i < kSkfFunctionCount; ++i) {
    entries_[i] = lib->symbol(kSkfFunctionNames[i]);
    if (!entries_[i]) ++missing;
  }
  log().info("SKF provider {} bound from {} ({} of {} functions missing)", logText(name_), logText(path_), missing,
             kSkfFunctionCount);
}

uint32_t SkfProv::listDev(std::vector<std::u16string>& names) const {
  names.clear();
  ULONG size = 0;
  uint32_t rv = call<skffn::EnumDev>(SkfFn::EnumDev, BOOL{1}, LPSTR{nullptr}, &size);
  if (rv != rc::kOk) return rv;
  if (size == 0) return rc::kSkfDevListNoBuffer;
  std::vector<char> buf(size + 2, 0);
  ULONG got = size;
  rv = call<skffn::EnumDev>(SkfFn::EnumDev, BOOL{1}, buf.data(), &got);
  if (rv != rc::kOk) return rv;
  names = splitSkfNames(buf.data(), std::min<size_t>(got, size));
  return names.empty() ? rc::kSkfDevListEmpty : rc::kOk;
}

uint32_t SkfProv::connectDev(const std::u16string& name, SkfDev& target) const {
  if (target.isOpen()) return rc::kSkfDevAlreadyConnected;
  std::vector<std::u16string> names;
  listDev(names);  // a failing enumeration leaves the list empty
  if (!skfNameListed(names, name)) return rc::kSkfDevNotFound;
  std::string u8 = text::toU8(name);
  DEVHANDLE h = nullptr;
  const uint32_t rv = call<skffn::ConnectDev>(SkfFn::ConnectDev, u8.data(), &h);
  if (rv != rc::kOk) return rv;
  return target.attach(this, h);
}

uint32_t getSkfProv(const SkfProvInfo& info, SkfProv*& out) {
  std::lock_guard<std::mutex> lock(cacheMutex());
  for (ProvCacheEntry& e : cache()) {
    if (e.provName == info.provName) {
      out = e.prov.get();
      return rc::kOk;
    }
  }
  auto prov = std::make_unique<SkfProv>(info.provName, info.provPath);
  prov->bind();
  out = prov.get();
  cache().push_back({info.provName, info.provPath, std::move(prov)});
  return rc::kOk;
}

}  // namespace sigvale
