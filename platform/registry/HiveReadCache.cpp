/*
 * Keeps the results of one hive connection's lookups — child ids, key existence, single values,
 * child lists and per-child values — in hash maps keyed by id, or by id plus folded name.
 * `validate` ties everything to the database's data version and empties the maps when it moves.
 * Each put checks size limits first, and when a limit is reached `makeRoom` drops every entry
 * instead of evicting one at a time. `valueBytes_` tracks the data kept by value, child-list and
 * child-value entries against the total limit.
 */
#include "platform/registry/HiveReadCache.h"

namespace sigvale::platform {

namespace {

// Bounds on what is kept: enough for the keys a process works with, not a copy of the hive.
constexpr size_t kMaxEntries = 4096;
// Single entries above 64 KiB are not cached and are read from the database each time; the whole
// cache is held under 8 MiB of counted data.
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
  kids_.clear();
  childValues_.clear();
  valueBytes_ = 0;
  // -1 is never a real data version, so the next `validate` always records its version.
  version_ = -1;
}

// The id's 8 bytes fill the first 4 UTF-16 units, then the name follows; the prefix has a fixed
// length, so id 1 with "AB" and id 2 with "AB" never collide.
std::u16string HiveReadCache::slot(int64_t id, std::u16string_view fold) {
  std::u16string s(reinterpret_cast<const char16_t*>(&id), sizeof id / sizeof(char16_t));
  s += fold;
  return s;
}

// Makes room for an entry of `bytes` data; everything goes when the bounds are reached.
void HiveReadCache::makeRoom(size_t bytes) {
  // Example: with 4096 entries already present, the next put empties all maps, keeping only the
  // version, and then adds its entry.
  const size_t entries = children_.size() + keys_.size() + values_.size() + kids_.size() + childValues_.size();
  if (entries < kMaxEntries && valueBytes_ + bytes <= kMaxTotalValueBytes) return;
  const int64_t keep = version_;
  clear();
  version_ = keep;
}

const int64_t* HiveReadCache::child(int64_t parent, std::u16string_view fold) const {
  const auto it = children_.find(slot(parent, fold));
  return it == children_.end() ? nullptr : &it->second;
}

void HiveReadCache::putChild(int64_t parent, std::u16string_view fold, int64_t id) {
  makeRoom(0);
  children_[slot(parent, fold)] = id;
}

const bool* HiveReadCache::keyExists(int64_t id) const {
  const auto it = keys_.find(id);
  return it == keys_.end() ? nullptr : &it->second;
}

void HiveReadCache::putKeyExists(int64_t id, bool exists) {
  makeRoom(0);
  keys_[id] = exists;
}

const std::optional<StoredValue>* HiveReadCache::value(int64_t key, std::u16string_view fold) const {
  const auto it = values_.find(slot(key, fold));
  return it == values_.end() ? nullptr : &it->second;
}

void HiveReadCache::putValue(int64_t key, std::u16string_view fold, const std::optional<StoredValue>& v) {
  const size_t bytes = v ? v->data.size() : 0;
  if (bytes > kMaxValueBytes) return;
  makeRoom(bytes);
  auto& entry = values_[slot(key, fold)];
  // Replacing an entry removes the old data's bytes from the total before the new ones are added.
  if (entry) valueBytes_ -= entry->data.size();
  entry = v;
  valueBytes_ += bytes;
}

const std::vector<StoredKey>* HiveReadCache::children(int64_t id) const {
  const auto it = kids_.find(id);
  return it == kids_.end() ? nullptr : &it->second;
}

void HiveReadCache::putChildren(int64_t id, const std::vector<StoredKey>& kids) {
  size_t bytes = 0;
  for (const auto& k : kids) bytes += (k.name.size() + k.fold.size()) * sizeof(char16_t);
  if (bytes > kMaxValueBytes) return;
  makeRoom(bytes);
  // `emplace` leaves an existing entry as it is, and the bytes are counted only when a new entry
  // is inserted.
  if (kids_.emplace(id, kids).second) valueBytes_ += bytes;
}

const HiveReadCache::ChildValues* HiveReadCache::childValues(int64_t id, std::u16string_view fold) const {
  const auto it = childValues_.find(slot(id, fold));
  return it == childValues_.end() ? nullptr : &it->second;
}

void HiveReadCache::putChildValues(int64_t id, std::u16string_view fold, const ChildValues& rows) {
  size_t bytes = 0;
  // Counts child names and value data, but not the value names.
  for (const auto& [name, v] : rows) bytes += name.size() * sizeof(char16_t) + v.data.size();
  if (bytes > kMaxValueBytes) return;
  makeRoom(bytes);
  if (childValues_.emplace(slot(id, fold), rows).second) valueBytes_ += bytes;
}

}  // namespace sigvale::platform
