#pragma once
// Handles as numbers: objects live in a table and a handle is looked up on every call, so a
// stale or made-up handle is refused instead of followed.
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace sigvale::platform {

template <typename T>
class HandleTable final {
 public:
  explicit HandleTable(uintptr_t first) : next_(first) {}

  uintptr_t add(std::shared_ptr<T> obj) {
    std::lock_guard<std::mutex> lock(mu_);
    const uintptr_t h = next_++;
    items_.emplace(h, std::move(obj));
    return h;
  }
  std::shared_ptr<T> get(uintptr_t h) const {
    std::lock_guard<std::mutex> lock(mu_);
    const auto it = items_.find(h);
    return it == items_.end() ? nullptr : it->second;
  }
  // The removed object (null when the handle was unknown); it dies with the caller's reference.
  std::shared_ptr<T> remove(uintptr_t h) {
    std::lock_guard<std::mutex> lock(mu_);
    const auto it = items_.find(h);
    if (it == items_.end()) return nullptr;
    auto obj = std::move(it->second);
    items_.erase(it);
    return obj;
  }

 private:
  mutable std::mutex mu_;
  std::unordered_map<uintptr_t, std::shared_ptr<T>> items_;
  uintptr_t next_;
};

}  // namespace sigvale::platform
