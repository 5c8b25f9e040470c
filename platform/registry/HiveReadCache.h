#pragma once
// What one hive connection has read, kept while the database is unchanged. Entries are filled and
// used only in read transactions; the connection drops them all when another connection committed
// (the database's data version moved) or when it begins a write of its own.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/registry/HiveDb.h"

namespace sigvale::platform {

class HiveReadCache final {
 public:
  // Called at the start of each read transaction with the snapshot's data version.
  void validate(int64_t dataVersion);
  void clear();

  const int64_t* child(int64_t parent, const std::string& fold) const;
  void putChild(int64_t parent, const std::string& fold, int64_t id);
  const bool* keyExists(int64_t id) const;
  void putKeyExists(int64_t id, bool exists);
  // A cached lookup: null when unknown, else the value or nullopt for "no such value".
  const std::optional<StoredValue>* value(int64_t key, const std::string& fold) const;
  void putValue(int64_t key, const std::string& fold, const std::optional<StoredValue>& v);

 private:
  static std::string slot(int64_t id, const std::string& fold);
  void makeRoom();

  int64_t version_ = -1;
  size_t valueBytes_ = 0;
  std::unordered_map<std::string, int64_t> children_;
  std::unordered_map<int64_t, bool> keys_;
  std::unordered_map<std::string, std::optional<StoredValue>> values_;
};

}  // namespace sigvale::platform
