#pragma once
// What one hive connection has read, kept while the database is unchanged. Entries are filled and
// used only in read transactions; the connection drops them all when another connection committed
// (the database's data version moved) or when it begins a write of its own.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/registry/HiveDb.h"

namespace sigvale::platform {

class HiveReadCache final {
 public:
  // Called at the start of each read transaction with the snapshot's data version.
  void validate(int64_t dataVersion);
  void clear();

  // Keys are the parent or key row with the case-folded name.
  const int64_t* child(int64_t parent, std::u16string_view fold) const;
  void putChild(int64_t parent, std::u16string_view fold, int64_t id);
  const bool* keyExists(int64_t id) const;
  void putKeyExists(int64_t id, bool exists);
  // A cached lookup: null when unknown, else the value or nullopt for "no such value".
  const std::optional<StoredValue>* value(int64_t key, std::u16string_view fold) const;
  void putValue(int64_t key, std::u16string_view fold, const std::optional<StoredValue>& v);
  using ChildValues = std::vector<std::pair<std::u16string, StoredValue>>;
  const std::vector<StoredKey>* children(int64_t id) const;
  void putChildren(int64_t id, const std::vector<StoredKey>& kids);
  const ChildValues* childValues(int64_t id, std::u16string_view fold) const;
  void putChildValues(int64_t id, std::u16string_view fold, const ChildValues& rows);

 private:
  static std::u16string slot(int64_t id, std::u16string_view fold);
  void makeRoom(size_t bytes);

  int64_t version_ = -1;
  size_t valueBytes_ = 0;
  std::unordered_map<std::u16string, int64_t> children_;
  std::unordered_map<int64_t, bool> keys_;
  std::unordered_map<std::u16string, std::optional<StoredValue>> values_;
  std::unordered_map<int64_t, std::vector<StoredKey>> kids_;
  std::unordered_map<std::u16string, ChildValues> childValues_;
};

}  // namespace sigvale::platform
