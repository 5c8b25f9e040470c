/*
 * Finds the per-process database for each hive, splits registry key paths into names, and collects
 * the rows a KeyView works on. A KeyView holds, in matching order, the databases it keeps alive,
 * one HiveTxn per database and the nodes (database and key id) the key resolves to. A plain key
 * has a single node; a merged key looks up Software\Classes plus its parts in the User hive and
 * then in the Machine hive, so user nodes come first and win when names collide in
 * `mergedChildren` and `mergedValues`.
 */
#include "platform/registry/KeyView.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "platform/profile/Profile.h"
#include "platform/registry/CaseFold.h"
#include "platform/text/Utf.h"

namespace sigvale::platform {

namespace {

// Limit for each path component, in UTF-16 units.
constexpr size_t kMaxKeyNameChars = 255;

struct HiveSlot {
  std::string path;
  std::shared_ptr<HiveDb> db;
};

std::mutex gHiveMutex;
// One slot per HiveKind, indexed by its integer value.
HiveSlot gHives[2];

const char* hiveFileName(HiveKind hive) {
  return hive == HiveKind::Machine ? "registry/HKLM.db" : "registry/HKCU.db";
}

}  // namespace

LSTATUS hiveDatabase(HiveKind hive, std::shared_ptr<HiveDb>& out) {
  const std::string root = profileRootPath();
  if (root.empty()) return ERROR_CANTREAD;
  const std::string path = root + "/" + hiveFileName(hive);
  std::lock_guard<std::mutex> lock(gHiveMutex);
  HiveSlot& slot = gHives[static_cast<int>(hive)];
  // Reused only when the profile root has not changed and the connection was opened by this
  // process; after a fork, or a new root, a fresh connection replaces the slot.
  if (slot.db && slot.path == path && slot.db->ownerPid() == ::getpid()) {
    out = slot.db;
    return ERROR_SUCCESS;
  }
  // An empty `profilePath` for the hive file is reported as a write failure before any open.
  if (profilePath(hiveFileName(hive)).empty()) return ERROR_CANTWRITE;
  std::shared_ptr<HiveDb> db;
  const LSTATUS s = HiveDb::open(path, db);
  if (s != ERROR_SUCCESS) return s;
  slot.path = path;
  slot.db = db;
  out = std::move(db);
  return ERROR_SUCCESS;
}

// Holders of a `shared_ptr` keep their connection; only the shared slots are emptied.
void registryCloseDatabases() {
  std::lock_guard<std::mutex> lock(gHiveMutex);
  for (auto& slot : gHives) slot = HiveSlot{};
}

// One leading and one trailing backslash are dropped. Example: u"\\Software\\Foo\\" gives
// {"Software", "Foo"}, while "A\\\\B" has an empty component and fails with
// ERROR_INVALID_PARAMETER. A null or empty path gives no components.
LSTATUS splitKeyPath(const char16_t* path, std::vector<std::u16string>& parts) {
  parts.clear();
  if (path == nullptr) return ERROR_SUCCESS;
  std::u16string_view p(path);
  if (!p.empty() && p.front() == u'\\') p.remove_prefix(1);
  if (!p.empty() && p.back() == u'\\') p.remove_suffix(1);
  if (p.empty()) return ERROR_SUCCESS;
  std::string check;
  // Paths that cannot be converted to UTF-8 are rejected.
  if (!text::utf16ToUtf8(p, check)) return ERROR_INVALID_PARAMETER;
  size_t start = 0;
  for (;;) {
    const size_t end = p.find(u'\\', start);
    const auto part = p.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start);
    if (part.empty() || part.size() > kMaxKeyNameChars) return ERROR_INVALID_PARAMETER;
    parts.emplace_back(part);
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

const std::vector<std::u16string>& classesParts() {
  static const std::vector<std::u16string> parts{u"Software", u"Classes"};
  return parts;
}

// `dbs_` is filled before the transaction so the database outlives the HiveTxn that refers to it.
LSTATUS KeyView::acquire(const OpenKey& key, bool write) {
  if (!key.merged) {
    dbs_.push_back(key.db);
    txns_.push_back(std::make_unique<HiveTxn>(*key.db, write));
    if (txns_.back()->status() != ERROR_SUCCESS) return txns_.back()->status();
    bool exists = false;
    const LSTATUS s = key.db->keyExists(key.id, exists);
    if (s != ERROR_SUCCESS) return s;
    // A handle whose key row was deleted since it was opened fails here.
    if (!exists) return ERROR_KEY_DELETED;
    nodes_.push_back({key.db.get(), key.id});
    return ERROR_SUCCESS;
  }
  std::vector<std::u16string> full = classesParts();
  full.insert(full.end(), key.parts.begin(), key.parts.end());
  // User before Machine, so the user's node is first in `nodes_`.
  for (HiveKind hive : {HiveKind::User, HiveKind::Machine}) {
    std::shared_ptr<HiveDb> db;
    LSTATUS s = hiveDatabase(hive, db);
    if (s != ERROR_SUCCESS) return s;
    dbs_.push_back(db);
    txns_.push_back(std::make_unique<HiveTxn>(*db, write));
    if (txns_.back()->status() != ERROR_SUCCESS) return txns_.back()->status();
    int64_t id = 0;
    s = db->findPath(kRootKeyId, full, id);
    // A hive without the path adds no node and is not an error.
    if (s == ERROR_SUCCESS) {
      nodes_.push_back({db.get(), id});
    } else if (s != ERROR_FILE_NOT_FOUND) {
      return s;
    }
  }
  // With empty `parts` the merged root passes even when neither hive has it.
  if (nodes_.empty() && !key.parts.empty()) return ERROR_KEY_DELETED;
  return ERROR_SUCCESS;
}

// Every transaction is committed even after one fails; the first failure is returned.
LSTATUS KeyView::commit() {
  LSTATUS result = ERROR_SUCCESS;
  for (auto& t : txns_) {
    const LSTATUS s = t->commit();
    if (result == ERROR_SUCCESS) result = s;
  }
  return result;
}

// Subkeys of all nodes, merged in name order; the first node's spelling wins.
LSTATUS KeyView::mergedChildren(std::vector<StoredKey>& out) const {
  out.clear();
  for (const auto& node : nodes_) {
    std::vector<StoredKey> kids;
    const LSTATUS s = node.db->children(node.id, kids);
    if (s != ERROR_SUCCESS) return s;
    for (auto& k : kids) {
      // Deduplicated by folded name, so the earlier node's spelling is kept; each check scans
      // `out`.
      const bool seen = std::any_of(out.begin(), out.end(), [&](const StoredKey& o) { return o.fold == k.fold; });
      if (!seen) out.push_back(std::move(k));
    }
  }
  // `stable_sort` keeps entries that share a fold in the order they were added.
  std::stable_sort(out.begin(), out.end(), [](const StoredKey& a, const StoredKey& b) { return a.fold < b.fold; });
  return ERROR_SUCCESS;
}

// Values of all nodes, the first node's first; a name met again is hidden by the earlier one.
LSTATUS KeyView::mergedValues(std::vector<StoredValue>& out) const {
  out.clear();
  std::vector<std::u16string> folds;
  for (const auto& node : nodes_) {
    std::vector<StoredValue> vals;
    const LSTATUS s = node.db->values(node.id, vals);
    if (s != ERROR_SUCCESS) return s;
    for (auto& v : vals) {
      auto f = foldCase(v.name);
      if (std::find(folds.begin(), folds.end(), f) != folds.end()) continue;
      folds.push_back(std::move(f));
      out.push_back(std::move(v));
    }
  }
  return ERROR_SUCCESS;
}

}  // namespace sigvale::platform
