#include "platform/registry/HiveReadCache.h"

namespace sigvale::platform {

namespace {

// Bounds on what is kept: enough for the keys a process works with, not a copy of the hive.
constexpr size_t kMaxEntries = 4096;
constexpr size_t kMaxValueBytes = 64u << 10;
constexpr size_t kMaxTotalValueBytes = 8u << 20;

}  // namespace

void HiveReadCache::validate(int64_t dataVersion) {
  if (dataVersion != version_) clear();
  version_ = dataVersion;
}

void HiveReadCache::clear() {
  children_.clear();
  keys_.clear();
  values_.clear();
  valueBytes_ = 0;
  version_ = -1;
}

std::string HiveReadCache::slot(int64_t id, const std::string& fold) {
  std::string s(reinterpret_cast<const char*>(&id), sizeof id);
  s += fold;
  return s;
}

void HiveReadCache::makeRoom() {
  if (children_.size() + keys_.size() + values_.size() < kMaxEntries && valueBytes_ < kMaxTotalValueBytes) return;
  const int64_t keep = version_;
  clear();
  version_ = keep;
}

const int64_t* HiveReadCache::child(int64_t parent, const std::string& fold) const {
  const auto it = children_.find(slot(parent, fold));
  return it == children_.end() ? nullptr : &it->second;
}

void HiveReadCache::putChild(int64_t parent, const std::string& fold, int64_t id) {
  makeRoom();
  children_[slot(parent, fold)] = id;
}

const bool* HiveReadCache::keyExists(int64_t id) const {
  const auto it = keys_.find(id);
  return it == keys_.end() ? nullptr : &it->second;
}

void HiveReadCache::putKeyExists(int64_t id, bool exists) {
  makeRoom();
  keys_[id] = exists;
}

const std::optional<StoredValue>* HiveReadCache::value(int64_t key, const std::string& fold) const {
  const auto it = values_.find(slot(key, fold));
  return it == values_.end() ? nullptr : &it->second;
}

void HiveReadCache::putValue(int64_t key, const std::string& fold, const std::optional<StoredValue>& v) {
  const size_t bytes = v ? v->data.size() : 0;
  if (bytes > kMaxValueBytes) return;
  makeRoom();
  auto& entry = values_[slot(key, fold)];
  if (entry) valueBytes_ -= entry->data.size();
  entry = v;
  valueBytes_ += bytes;
}

}  // namespace sigvale::platform
