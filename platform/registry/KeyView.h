#pragma once
// Internal: what a registry handle stands for, and the per-call view of it (the key's rows in
// one hive, or in two for the merged classes view) with the transactions that guard them.
#include <memory>
#include <string>
#include <vector>

#include "platform/registry/HiveDb.h"
#include "platform/registry/Registry.h"

namespace sigvale::platform {

enum class HiveKind { Machine = 0, User = 1 };

struct OpenKey {
  REGSAM sam = KEY_ALL_ACCESS;
  bool merged = false;                 // a key of HKEY_CLASSES_ROOT
  std::vector<std::u16string> parts;   // merged: path below Software\Classes
  HiveKind hive = HiveKind::Machine;   // plain: the hive,
  std::shared_ptr<HiveDb> db;          // its database and the key's row
  int64_t id = kRootKeyId;
};

// The key a handle (or predefined root) stands for; ERROR_INVALID_HANDLE for unknown handles.
LSTATUS lookupKey(HKEY h, std::shared_ptr<OpenKey>& out);

// A value's type and whole data in one read (the sized two-call form without its race).
LSTATUS readValue(HKEY key, const char16_t* valueName, DWORD& type, std::vector<uint8_t>& data);

// The database of a hive for the current profile root (opened on first use, reopened after
// fork or when the root changes).
LSTATUS hiveDatabase(HiveKind hive, std::shared_ptr<HiveDb>& out);

// Path "a\b\c" into parts; one leading and one trailing backslash are ignored; empty parts,
// names over 255 characters and ill-formed UTF-16 give ERROR_INVALID_PARAMETER.
LSTATUS splitKeyPath(const char16_t* path, std::vector<std::u16string>& parts);

// "Software\Classes" as parts.
const std::vector<std::u16string>& classesParts();

struct KeyNode {
  HiveDb* db;
  int64_t id;
};

class KeyView final {
 public:
  // Opens transactions on the hive(s) of `key` and finds its rows. Plain keys that were deleted
  // give ERROR_KEY_DELETED; a merged key found in neither hive gives ERROR_KEY_DELETED too
  // (except the classes root itself, which then has no nodes).
  LSTATUS acquire(const OpenKey& key, bool write);
  LSTATUS commit();
  const std::vector<KeyNode>& nodes() const { return nodes_; }
  // Subkeys of all nodes in name order (the first node's spelling wins) and values of all
  // nodes, the first node's first (a name met again is hidden by the earlier one).
  LSTATUS mergedChildren(std::vector<StoredKey>& out) const;
  LSTATUS mergedValues(std::vector<StoredValue>& out) const;
  // Merged views only: the hive databases, user first.
  HiveDb* userDb() const { return dbs_.size() > 1 ? dbs_[0].get() : nullptr; }
  HiveDb* machineDb() const { return dbs_.size() > 1 ? dbs_[1].get() : nullptr; }

 private:
  std::vector<std::shared_ptr<HiveDb>> dbs_;
  std::vector<std::unique_ptr<HiveTxn>> txns_;
  std::vector<KeyNode> nodes_;
};

}  // namespace sigvale::platform
