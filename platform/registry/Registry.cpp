/*
 * Implements the registry calls over per-hive databases, using handles that are numbers mapped to
 * shared OpenKey records in a mutex-guarded table. lookupKey turns a handle into an OpenKey: the
 * three predefined roots are built fresh on each call, and other handles come from the table. Each
 * call resolves the handle, checks rights and names, acquires a KeyView (a read or write
 * transaction over one hive, or over both for HKEY_CLASSES_ROOT), works on the view's nodes and
 * commits before it returns. RegTransaction instead holds one hive's mutex and an open transaction
 * across several calls.
 */
#include "platform/registry/Registry.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/registry/CaseFold.h"
#include "platform/registry/KeyView.h"
#include "platform/text/Utf.h"

namespace sigvale::platform {

namespace {

// These three numbers are recognised directly by lookupKey and RegCloseKey and never enter
// gHandles; handed-out numbers start at 0x1000, far below them.
constexpr uintptr_t kClassesRoot = 0x80000000u;
constexpr uintptr_t kCurrentUser = 0x80000001u;
constexpr uintptr_t kLocalMachine = 0x80000002u;
// Values are kept as database blobs; a value is at most this long.
constexpr DWORD kMaxValueBytes = 256u << 20;

// Handles are numbers handed out by this table, so a stale or made-up handle is refused
// instead of being followed.
std::mutex gHandleMutex;
// Handle number to OpenKey. Entries are shared, so a view or copy obtained by lookupKey stays
// valid after RegCloseKey erases the entry.
std::unordered_map<uintptr_t, std::shared_ptr<OpenKey>> gHandles;
// Only ever incremented, so the number of a closed handle is not handed out again and later use of
// it gives ERROR_INVALID_HANDLE.
uintptr_t gNextHandle = 0x1000;

HKEY toHkey(uintptr_t v) { return reinterpret_cast<HKEY>(v); }

}  // namespace

LSTATUS lookupKey(HKEY h, std::shared_ptr<OpenKey>& out) {
  const auto v = reinterpret_cast<uintptr_t>(h);
  // The classes root is a merged key with no parts; its nodes are found by KeyView::acquire, not
  // stored here.
  if (v == kClassesRoot) {
    out = std::make_shared<OpenKey>();
    out->merged = true;
    return ERROR_SUCCESS;
  }
  // Each lookup builds a new record with the default KEY_ALL_ACCESS and fetches the hive's current
  // database, so the roots follow a changed profile root.
  if (v == kCurrentUser || v == kLocalMachine) {
    out = std::make_shared<OpenKey>();
    out->hive = v == kCurrentUser ? HiveKind::User : HiveKind::Machine;
    return hiveDatabase(out->hive, out->db);
  }
  {
    std::lock_guard<std::mutex> lock(gHandleMutex);
    const auto it = gHandles.find(v);
    if (it == gHandles.end()) return ERROR_INVALID_HANDLE;
    out = it->second;
  }
  if (!out->merged && out->db->ownerPid() != ::getpid()) {
    // A handle inherited through fork(): the parent's connection is not ours to use.
    auto fresh = std::make_shared<OpenKey>(*out);
    const LSTATUS s = hiveDatabase(fresh->hive, fresh->db);
    if (s != ERROR_SUCCESS) return s;
    out = std::move(fresh);
  }
  return ERROR_SUCCESS;
}

namespace {

// The record is moved into the table under the lock; the returned handle is just the number.
HKEY addHandle(std::shared_ptr<OpenKey> key) {
  std::lock_guard<std::mutex> lock(gHandleMutex);
  const uintptr_t v = gNextHandle++;
  gHandles.emplace(v, std::move(key));
  return toHkey(v);
}

// A null name becomes the empty name, the default value. The UTF-8 conversion is done only to
// reject ill-formed UTF-16; its result is discarded.
bool validName(const char16_t* name, std::u16string& out) {
  out = name ? std::u16string(name) : std::u16string();
  std::string check;
  return text::utf16ToUtf8(out, check);
}

// The handle's key and a view of it under a transaction.
LSTATUS openView(HKEY key, bool write, std::shared_ptr<OpenKey>& k, KeyView& view) {
  const LSTATUS s = lookupKey(key, k);
  return s != ERROR_SUCCESS ? s : view.acquire(*k, write);
}

LSTATUS copyName(const std::u16string& name, char16_t* buf, DWORD* cch) {
  if (cch == nullptr) return ERROR_INVALID_PARAMETER;
  // The buffer must also hold the terminator. For example, "abc" needs *cch of at least 4; with 3,
  // *cch becomes 3 and ERROR_MORE_DATA is returned.
  if (buf == nullptr || *cch <= name.size()) {
    *cch = static_cast<DWORD>(name.size());
    return ERROR_MORE_DATA;
  }
  std::memcpy(buf, name.data(), name.size() * sizeof(char16_t));
  buf[name.size()] = u'\0';
  *cch = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

LSTATUS copyData(const StoredValue& v, DWORD* type, BYTE* data, DWORD* cb) {
  if (type) *type = v.type;
  // Without cb, only the type is reported; a buffer with no size to check it against is refused.
  if (cb == nullptr) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  const auto n = static_cast<DWORD>(v.data.size());
  // A null buffer is a size query: the needed size comes back with ERROR_SUCCESS, not
  // ERROR_MORE_DATA.
  if (data == nullptr) {
    *cb = n;
    return ERROR_SUCCESS;
  }
  if (*cb < n) {
    *cb = n;
    return ERROR_MORE_DATA;
  }
  if (n) std::memcpy(data, v.data.data(), n);
  *cb = n;
  return ERROR_SUCCESS;
}

LSTATUS createPlain(const OpenKey& parent, const std::vector<std::u16string>& parts, REGSAM sam,
                    HKEY* result, DWORD* disposition) {
  KeyView view;
  LSTATUS s = view.acquire(parent, true);
  if (s != ERROR_SUCCESS) return s;
  // Walks the path from the parent's row. createChild moves id to each child, creating the missing
  // ones, and created ends up telling about the last part only. An empty path leaves id at the
  // parent, so the call reopens the parent.
  int64_t id = parent.id;
  bool created = false;
  for (const auto& part : parts) {
    s = parent.db->createChild(id, part, id, created);
    if (s != ERROR_SUCCESS) return s;
  }
  // Committing before addHandle means a failed write hands out no handle.
  s = view.commit();
  if (s != ERROR_SUCCESS) return s;
  auto key = std::make_shared<OpenKey>();
  key->sam = sam;
  key->hive = parent.hive;
  key->db = parent.db;
  key->id = id;
  *result = addHandle(std::move(key));
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LSTATUS createMerged(const OpenKey& parent, const std::vector<std::u16string>& parts, REGSAM sam,
                     HKEY* result, DWORD* disposition) {
  KeyView view;
  LSTATUS s = view.acquire(parent, true);
  if (s != ERROR_SUCCESS) return s;
  // rel is the path below Software\Classes that the new handle keeps; full is the same path from
  // the hive root.
  std::vector<std::u16string> rel = parent.parts;
  rel.insert(rel.end(), parts.begin(), parts.end());
  std::vector<std::u16string> full = classesParts();
  full.insert(full.end(), rel.begin(), rel.end());
  int64_t id = 0;
  bool created = false;
  // The user hive is only checked for the key's presence. The handle stores rel, not a row id, so
  // later calls find the key again through both hives.
  s = view.userDb()->findPath(kRootKeyId, full, id);
  // Missing in the user classes: the whole chain is created in the machine hive, so created can be
  // true only in this branch.
  if (s == ERROR_FILE_NOT_FOUND) {
    id = kRootKeyId;
    for (const auto& part : full) {
      s = view.machineDb()->createChild(id, part, id, created);
      if (s != ERROR_SUCCESS) return s;
    }
  }
  if (s != ERROR_SUCCESS) return s;
  s = view.commit();
  if (s != ERROR_SUCCESS) return s;
  auto key = std::make_shared<OpenKey>();
  key->sam = sam;
  key->merged = true;
  key->parts = std::move(rel);
  *result = addHandle(std::move(key));
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

}  // namespace

HKEY hkeyClassesRoot() { return toHkey(kClassesRoot); }
HKEY hkeyCurrentUser() { return toHkey(kCurrentUser); }
HKEY hkeyLocalMachine() { return toHkey(kLocalMachine); }

LSTATUS RegCreateKeyExW(HKEY parent, const char16_t* subKey, DWORD, REGSAM sam, HKEY* result,
                        DWORD* disposition) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::shared_ptr<OpenKey> p;
  LSTATUS s = lookupKey(parent, p);
  if (s != ERROR_SUCCESS) return s;
  // Creation is refused when the parent's handle lacks KEY_CREATE_SUB_KEY; the predefined roots
  // always carry KEY_ALL_ACCESS.
  if ((p->sam & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;
  std::vector<std::u16string> parts;
  s = splitKeyPath(subKey, parts);
  if (s != ERROR_SUCCESS) return s;
  return p->merged ? createMerged(*p, parts, sam, result, disposition)
                   : createPlain(*p, parts, sam, result, disposition);
}

LSTATUS RegOpenKeyExW(HKEY parent, const char16_t* subKey, DWORD, REGSAM sam, HKEY* result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::shared_ptr<OpenKey> p;
  LSTATUS s = lookupKey(parent, p);
  if (s != ERROR_SUCCESS) return s;
  std::vector<std::u16string> parts;
  s = splitKeyPath(subKey, parts);
  if (s != ERROR_SUCCESS) return s;
  // The new record copies the parent's hive, database and parts, and only its rights and target
  // change.
  auto key = std::make_shared<OpenKey>(*p);
  key->sam = sam;
  if (p->merged) {
    key->parts.insert(key->parts.end(), parts.begin(), parts.end());
    KeyView view;
    // Opening a merged key just checks that some hive has it; acquire's ERROR_KEY_DELETED for "in
    // neither hive" means here that the key does not exist.
    s = view.acquire(*key, false);
    if (s == ERROR_KEY_DELETED) return ERROR_FILE_NOT_FOUND;
    if (s != ERROR_SUCCESS) return s;
  } else {
    KeyView view;
    s = view.acquire(*p, false);
    if (s != ERROR_SUCCESS) return s;
    // findPath writes the found row straight into the new record. An empty path keeps the parent's
    // row, which reopens the parent.
    s = p->db->findPath(p->id, parts, key->id);
    if (s != ERROR_SUCCESS) return s;
  }
  *result = addHandle(std::move(key));
  return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
  const auto v = reinterpret_cast<uintptr_t>(key);
  if (v == kClassesRoot || v == kCurrentUser || v == kLocalMachine) return ERROR_SUCCESS;
  std::shared_ptr<OpenKey> doomed;  // released outside the lock
  std::lock_guard<std::mutex> lock(gHandleMutex);
  const auto it = gHandles.find(v);
  if (it == gHandles.end()) return ERROR_INVALID_HANDLE;
  doomed = std::move(it->second);
  gHandles.erase(it);
  return ERROR_SUCCESS;
}

namespace {

// The value `valueName` of a key as one read (the first node holding it wins).
LSTATUS findValue(HKEY key, const char16_t* valueName, StoredValue& out) {
  std::shared_ptr<OpenKey> k;
  LSTATUS s = lookupKey(key, k);
  if (s != ERROR_SUCCESS) return s;
  std::u16string name;
  if (!validName(valueName, name)) return ERROR_INVALID_PARAMETER;
  KeyView view;
  s = view.acquire(*k, false);
  if (s != ERROR_SUCCESS) return s;
  // Nodes are tried in view order and the first one holding the name wins, matching what
  // enumeration shows; the bare classes root has no nodes and so gives ERROR_FILE_NOT_FOUND.
  for (const auto& node : view.nodes()) {
    bool found = false;
    s = node.db->getValue(node.id, name, found, out);
    if (s != ERROR_SUCCESS) return s;
    if (found) return ERROR_SUCCESS;
  }
  return ERROR_FILE_NOT_FOUND;
}

}  // namespace

LSTATUS RegQueryValueExW(HKEY key, const char16_t* valueName, DWORD*, DWORD* type, BYTE* data,
                         DWORD* cbData) {
  StoredValue v;
  const LSTATUS s = findValue(key, valueName, v);
  return s == ERROR_SUCCESS ? copyData(v, type, data, cbData) : s;
}

LSTATUS readValue(HKEY key, const char16_t* valueName, DWORD& type, std::vector<uint8_t>& data) {
  StoredValue v;
  const LSTATUS s = findValue(key, valueName, v);
  if (s != ERROR_SUCCESS) return s;
  type = v.type;
  data = std::move(v.data);
  return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY key, const char16_t* valueName, DWORD, DWORD type, const BYTE* data,
                       DWORD cbData) {
  std::shared_ptr<OpenKey> k;
  LSTATUS s = lookupKey(key, k);
  if (s != ERROR_SUCCESS) return s;
  if ((k->sam & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
  if (data == nullptr && cbData != 0) return ERROR_INVALID_PARAMETER;
  // kMaxValueBytes is 256 << 20, i.e. 256 MiB; larger data are refused before any transaction
  // starts.
  if (cbData > kMaxValueBytes) return ERROR_INVALID_PARAMETER;
  std::u16string name;
  if (!validName(valueName, name)) return ERROR_INVALID_PARAMETER;
  KeyView view;
  s = view.acquire(*k, true);
  if (s != ERROR_SUCCESS) return s;
  if (view.nodes().empty()) return ERROR_ACCESS_DENIED;  // the bare classes root holds no values
  // Writes go to the first node only, the one that reads consult first, so the new value is the
  // one seen afterwards.
  const KeyNode& target = view.nodes().front();
  s = target.db->setValue(target.id, name, type, data, cbData);
  return s == ERROR_SUCCESS ? view.commit() : s;
}

LSTATUS RegDeleteValueW(HKEY key, const char16_t* valueName) {
  std::shared_ptr<OpenKey> k;
  LSTATUS s = lookupKey(key, k);
  if (s != ERROR_SUCCESS) return s;
  if ((k->sam & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
  std::u16string name;
  if (!validName(valueName, name)) return ERROR_INVALID_PARAMETER;
  KeyView view;
  s = view.acquire(*k, true);
  if (s != ERROR_SUCCESS) return s;
  bool any = false;
  // The name is removed from every node, so in a merged view a copy in the second hive does not
  // show through afterwards. Success needs at least one node to have held it.
  for (const auto& node : view.nodes()) {
    s = node.db->deleteValue(node.id, name);
    if (s == ERROR_SUCCESS) any = true;
    else if (s != ERROR_FILE_NOT_FOUND) return s;
  }
  if (!any) return ERROR_FILE_NOT_FOUND;
  return view.commit();
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, char16_t* name, DWORD* cchName) {
  std::shared_ptr<OpenKey> k;
  KeyView view;
  // Each call reads the merged list afresh under its own transaction, so indexes refer to the list
  // as it is at that call; changes between calls can shift them.
  LSTATUS s = openView(key, false, k, view);
  if (s != ERROR_SUCCESS) return s;
  std::vector<StoredKey> kids;
  s = view.mergedChildren(kids);
  if (s != ERROR_SUCCESS) return s;
  if (index >= kids.size()) return ERROR_NO_MORE_ITEMS;
  return copyName(kids[index].name, name, cchName);
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, char16_t* name, DWORD* cchName, DWORD* type, BYTE* data,
                      DWORD* cbData) {
  std::shared_ptr<OpenKey> k;
  KeyView view;
  LSTATUS s = openView(key, false, k, view);
  if (s != ERROR_SUCCESS) return s;
  std::vector<StoredValue> vals;
  s = view.mergedValues(vals);
  if (s != ERROR_SUCCESS) return s;
  if (index >= vals.size()) return ERROR_NO_MORE_ITEMS;
  // When the name does not fit, the call returns before any data or type is filled.
  s = copyName(vals[index].name, name, cchName);
  if (s != ERROR_SUCCESS) return s;
  return copyData(vals[index], type, data, cbData);
}

LSTATUS RegQueryInfoKeyW(HKEY key, DWORD* subKeys, DWORD* maxSubKeyLen, DWORD* values,
                         DWORD* maxValueNameLen, DWORD* maxValueLen) {
  std::shared_ptr<OpenKey> k;
  KeyView view;
  LSTATUS s = openView(key, false, k, view);
  if (s != ERROR_SUCCESS) return s;
  std::vector<StoredKey> kids;
  std::vector<StoredValue> vals;
  if ((s = view.mergedChildren(kids)) != ERROR_SUCCESS || (s = view.mergedValues(vals)) != ERROR_SUCCESS) {
    return s;
  }
  // Computed over the merged lists, so names hidden by an earlier node neither count nor affect
  // the maxima; names are measured in characters without terminator, data in bytes.
  DWORD maxKey = 0, maxName = 0, maxData = 0;
  for (const auto& c : kids) maxKey = std::max(maxKey, static_cast<DWORD>(c.name.size()));
  for (const auto& v : vals) {
    maxName = std::max(maxName, static_cast<DWORD>(v.name.size()));
    maxData = std::max(maxData, static_cast<DWORD>(v.data.size()));
  }
  if (subKeys) *subKeys = static_cast<DWORD>(kids.size());
  if (maxSubKeyLen) *maxSubKeyLen = maxKey;
  if (values) *values = static_cast<DWORD>(vals.size());
  if (maxValueNameLen) *maxValueNameLen = maxName;
  if (maxValueLen) *maxValueLen = maxData;
  return ERROR_SUCCESS;
}

namespace {

LSTATUS deleteBelow(HKEY parent, const char16_t* subKey, bool tree) {
  std::shared_ptr<OpenKey> k;
  LSTATUS s = lookupKey(parent, k);
  if (s != ERROR_SUCCESS) return s;
  std::vector<std::u16string> parts;
  s = splitKeyPath(subKey, parts);
  if (s != ERROR_SUCCESS) return s;
  // RegDeleteKeyW must name a subkey; only RegDeleteTreeW may act on the handle's own key.
  if (parts.empty() && !tree) return ERROR_INVALID_PARAMETER;
  KeyView view;
  s = view.acquire(*k, true);
  if (s != ERROR_SUCCESS) return s;
  // With an empty path every node is the target itself, so success does not hinge on any find.
  bool any = parts.empty();
  for (const auto& node : view.nodes()) {
    int64_t id = 0;
    s = node.db->findPath(node.id, parts, id);
    if (s == ERROR_FILE_NOT_FOUND) continue;
    if (s != ERROR_SUCCESS) return s;
    if (!tree) {
      int64_t n = 0;
      if ((s = node.db->childCount(id, n)) != ERROR_SUCCESS) return s;
      // Without tree, a key with any subkey in this node stops the whole call, and nothing is
      // committed.
      if (n > 0) return ERROR_ACCESS_DENIED;
    }
    // A path that resolves to the hive's root row is refused rather than deleted.
    if (id == kRootKeyId && !parts.empty()) return ERROR_ACCESS_DENIED;
    // The flag is true when the target is the handle's own key, the case RegDeleteTreeW treats as
    // emptying the key while keeping it.
    s = node.db->deleteTree(id, parts.empty());
    if (s != ERROR_SUCCESS) return s;
    any = true;
  }
  if (!any) return ERROR_FILE_NOT_FOUND;
  return view.commit();
}

}  // namespace

LSTATUS RegDeleteKeyW(HKEY parent, const char16_t* subKey) { return deleteBelow(parent, subKey, false); }

LSTATUS RegDeleteTreeW(HKEY parent, const char16_t* subKey) { return deleteBelow(parent, subKey, true); }

RegTransaction::RegTransaction(HKEY root) {
  std::shared_ptr<OpenKey> k;
  if (lookupKey(root, k) != ERROR_SUCCESS || k->merged) return;
  // The shared pointer is kept on the heap behind void* so the database outlives the handle lookup
  // until the destructor.
  auto* holder = new std::shared_ptr<HiveDb>(k->db);
  (*holder)->mutex().lock();
  status_ = (*holder)->begin(true);
  // On failure the lock is released and db_ stays null, so status() reports the error and the
  // destructor and commit do nothing.
  if (status_ != ERROR_SUCCESS) {
    (*holder)->mutex().unlock();
    delete holder;
    return;
  }
  db_ = holder;
}

RegTransaction::~RegTransaction() {
  auto* holder = static_cast<std::shared_ptr<HiveDb>*>(db_);
  if (holder == nullptr) return;
  // Anything not committed is rolled back before the mutex is released.
  if (!done_) (*holder)->rollback();
  (*holder)->mutex().unlock();
  delete holder;
}

LSTATUS RegTransaction::commit() {
  auto* holder = static_cast<std::shared_ptr<HiveDb>*>(db_);
  if (holder == nullptr || done_) return ERROR_INVALID_HANDLE;
  // done_ is set before committing, so a failed commit is not followed by a rollback, and a second
  // commit gives ERROR_INVALID_HANDLE.
  done_ = true;
  return (*holder)->commit();
}

std::string describeRegistryStatus(LSTATUS status) {
  switch (static_cast<DWORD>(status)) {
    case ERROR_SUCCESS: return "success";
    case ERROR_FILE_NOT_FOUND: return "registry key or value not found";
    case ERROR_ACCESS_DENIED: return "registry access denied";
    case ERROR_INVALID_HANDLE: return "invalid registry handle";
    case ERROR_INVALID_PARAMETER: return "invalid registry name or parameter";
    case ERROR_MORE_DATA: return "buffer too small";
    case ERROR_NO_MORE_ITEMS: return "no more items";
    case ERROR_BADDB: return "registry database damaged or not a database";
    case ERROR_CANTREAD: return "registry database cannot be read";
    case ERROR_CANTWRITE: return "registry database cannot be written";
    case ERROR_KEY_DELETED: return "registry key was deleted";
    // Codes without a text are shown by their number.
    default: return "registry error " + std::to_string(status);
  }
}

}  // namespace sigvale::platform
