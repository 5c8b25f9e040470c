/*
 * Stores one hive as an SQLite database, with keys as rows that point to a parent row and values
 * as rows that belong to a key, matched by case-folded names. `open` creates the file and schema;
 * every other call runs inside a transaction stack driven by `begin`, `commit` and `rollback`,
 * which HiveTxn in the header drives. Queries are prepared once and reused through `stmt`, and
 * each use is reset by `Use`. While an outermost read transaction matches the cache's data
 * version, lookups are answered from, and stored into, HiveReadCache.
 */
#include "platform/registry/HiveDb.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/registry/CaseFold.h"
#include "platform/registry/HiveReadCache.h"
#include "platform/text/Utf.h"

namespace sigvale::platform {

namespace {

// Each statement waits up to 15 s for another connection's lock before failing with SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 15000;

// UNIQUE(parent, fold) makes sibling key names, and value names within a key, unique regardless of
// case. INSERT OR IGNORE lets every open run this without adding a second root row (id 1, NULL
// parent, empty name).
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER, name TEXT NOT NULL, fold TEXT NOT NULL,"
    " UNIQUE(parent, fold));"
    "CREATE TABLE IF NOT EXISTS vals("
    " seq INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL, name TEXT NOT NULL,"
    " fold TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(key, fold));"
    "INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES(1, NULL, '', '');";

// Statements are kept prepared; the pointer of the literal is the cache key.
const char* const kKeyExists = "SELECT 1 FROM keys WHERE id = ?1";
// Matching uses the folded column only, so "Run" and "RUN" find the same row.
const char* const kFindChild = "SELECT id FROM keys WHERE parent = ?1 AND fold = ?2";
// `name` keeps the caller's spelling; `fold` is what lookups and uniqueness use.
const char* const kInsertKey = "INSERT INTO keys(parent, name, fold) VALUES(?1, ?2, ?3)";
// Ordered by folded name, which is the order callers and the cache receive.
const char* const kChildren = "SELECT id, name, fold FROM keys WHERE parent = ?1 ORDER BY fold";
const char* const kChildCount = "SELECT count(*) FROM keys WHERE parent = ?1";
// Selected columns follow the order `valueFromRow` reads: name, type, data.
const char* const kGetValue = "SELECT name, type, data FROM vals WHERE key = ?1 AND fold = ?2";
// On conflict only type and data change, so the first spelling of the name and its `seq` (hence
// its place in `kValues` order) are kept.
const char* const kUpsertValue =
    "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data";
const char* const kDeleteValue = "DELETE FROM vals WHERE key = ?1 AND fold = ?2";
// `seq` grows with each insert, so values come back in the order they were first created.
const char* const kValues = "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY seq";
// Returns only children that actually hold the value, ordered by the child's folded name.
const char* const kChildValues =
    "SELECT k.name, v.name, v.type, v.data FROM keys k JOIN vals v ON v.key = k.id "
    "WHERE k.parent = ?1 AND v.fold = ?2 ORDER BY k.fold";
// The recursive CTE collects the start key and every descendant, and all their values are deleted.
const char* const kTreeValues =
    "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id) "
    "DELETE FROM vals WHERE key IN sub";
// Transaction control is run on every call, so it is kept prepared like the queries.
const char* const kBeginRead = "BEGIN";
// IMMEDIATE takes the write lock at BEGIN, so lock waits happen here under the busy timeout
// instead of partway through a write.
const char* const kBeginWrite = "BEGIN IMMEDIATE";
const char* const kCommit = "COMMIT";
const char* const kRollback = "ROLLBACK";
// Moves whenever another connection (of any process) committed; starts the read snapshot too.
const char* const kDataVersion = "PRAGMA data_version";
// When ?2 is nonzero the start row itself survives, so only its descendants are removed.
const char* const kTreeKeys =
    "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id) "
    "DELETE FROM keys WHERE id IN sub AND (?2 = 0 OR id <> ?1)";

std::string u8(std::u16string_view s) { return text::toU8(s); }

// A NULL column gives an empty string; the byte count is passed so the text is not cut at an
// embedded zero.
std::u16string u16FromColumn(sqlite3_stmt* st, int col) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
  const int n = sqlite3_column_bytes(st, col);
  return p ? text::toU16(std::string_view(p, static_cast<size_t>(n))) : std::u16string();
}

// SQLITE_TRANSIENT makes SQLite copy the text, which is required because callers pass temporaries
// such as `u8(fold)` that die right after this call.
void bindText(sqlite3_stmt* st, int idx, const std::string& s) {
  sqlite3_bind_text(st, idx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// Reads three columns starting at `first` (name, type, data), so the same helper serves queries
// where the value columns are not first.
StoredValue valueFromRow(sqlite3_stmt* st, int first) {
  StoredValue v;
  v.name = u16FromColumn(st, first);
  v.type = static_cast<DWORD>(sqlite3_column_int64(st, first + 1));
  const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(st, first + 2));
  const int n = sqlite3_column_bytes(st, first + 2);
  // A zero-length blob comes back as a null pointer, leaving `data` empty.
  if (p != nullptr && n > 0) v.data.assign(p, p + n);
  return v;
}

// Resets a cached statement when the scope ends, whatever happened.
struct Use {
  // The cached statement; it is not owned here, only reset.
  sqlite3_stmt* st;
  explicit Use(sqlite3_stmt* s) : st(s) {}
  // Resetting and clearing bindings leaves the cached statement ready for its next caller and
  // releases what it held in the transaction.
  ~Use() {
    if (st) {
      sqlite3_reset(st);
      sqlite3_clear_bindings(st);
    }
  }
};

}  // namespace

// On success `out` receives the connection; on any failure `out` is left untouched.
LSTATUS HiveDb::open(const std::string& path, std::shared_ptr<HiveDb>& out) {
  // Create the file ourselves so it is 0600; SQLite gives its -wal and -shm files the same mode.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // A path that cannot be opened or created is reported as a write failure.
  if (fd < 0) return ERROR_CANTWRITE;
  ::close(fd);
  // The constructor is private, so make_shared cannot be used.
  std::shared_ptr<HiveDb> db(new HiveDb());
  db->path_ = path;
  // The creating process is recorded so the destructor and `hiveDatabase` can tell a connection
  // inherited through fork().
  db->pid_ = ::getpid();
  db->cache_ = std::make_unique<HiveReadCache>();
  // NOMUTEX turns off SQLite's own serialization; callers serialize through `mutex()`.
  if (sqlite3_open_v2(path.c_str(), &db->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    return ERROR_BADDB;
  }
  sqlite3_busy_timeout(db->db_, kBusyTimeoutMs);
  // Primary result codes only, so `fail` and the checks below compare against SQLITE_BUSY,
  // SQLITE_CORRUPT and the like directly.
  sqlite3_extended_result_codes(db->db_, 0);
  char* err = nullptr;
  int rc = sqlite3_exec(db->db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, &err);
  if (rc == SQLITE_OK) {
    sqlite3_free(err);
    err = nullptr;
    // The schema is created under a write lock so two processes opening a new file at once do not
    // interleave.
    rc = sqlite3_exec(db->db_, "BEGIN IMMEDIATE;", nullptr, nullptr, &err);
    if (rc == SQLITE_OK) {
      sqlite3_free(err);
      err = nullptr;
      rc = sqlite3_exec(db->db_, kSchema, nullptr, nullptr, &err);
      const char* end = rc == SQLITE_OK ? "COMMIT;" : "ROLLBACK;";
      const int rc2 = sqlite3_exec(db->db_, end, nullptr, nullptr, nullptr);
      // A failed COMMIT counts as failure even though the schema statements succeeded.
      if (rc == SQLITE_OK) rc = rc2;
    }
  }
  if (rc != SQLITE_OK) {
    sqlite3_free(err);
    // SQLITE_BUSY means the lock wait timed out, so it is reported as a read failure rather than a
    // damaged database.
    return rc == SQLITE_BUSY ? ERROR_CANTREAD : ERROR_BADDB;
  }
  sqlite3_free(err);
  out = std::move(db);
  return ERROR_SUCCESS;
}

HiveDb::~HiveDb() {
  // A connection inherited through fork() belongs to the parent; leave it alone.
  if (pid_ != ::getpid()) return;
  // Statements are finalized before the close, since SQLite will not close a connection with
  // statements still open.
  for (auto& [sql, st] : stmts_) sqlite3_finalize(st);
  if (db_) sqlite3_close(db_);
}

// The cache is keyed by pointer, so callers must pass the kXxx constants; an equal string at
// another address is prepared again. A failed prepare is not remembered and is retried on the next
// call.
sqlite3_stmt* HiveDb::stmt(const char* sql) {
  auto it = stmts_.find(sql);
  if (it != stmts_.end()) return it->second;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
    return nullptr;
  }
  stmts_.emplace(sql, st);
  return st;
}

int HiveDb::run(const char* sql) {
  sqlite3_stmt* st = stmt(sql);
  if (!st) return sqlite3_errcode(db_);
  const int rc = sqlite3_step(st);
  sqlite3_reset(st);
  return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

// Corruption maps to ERROR_BADDB; anything else is a write or read failure depending on the
// outermost transaction.
LSTATUS HiveDb::fail(int rc) {
  if (rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB) {
    return ERROR_BADDB;
  }
  return writing_ ? ERROR_CANTWRITE : ERROR_CANTREAD;
}

// `levels_` is a stack with one entry per open level. Nested reads only push an entry; nested
// writes inside a write also open a savepoint.
LSTATUS HiveDb::begin(bool write) {
  if (!levels_.empty()) {
    // A write inside a read-only outer transaction cannot be joined.
    if (write && !writing_) return ERROR_ACCESS_DENIED;
    // Nested writes get a savepoint, so one that fails is undone alone.
    if (write) {
      // The name comes from the depth before the push: with one outer level this is "sp1", and
      // `commit`/`rollback` compute the same name after their pop.
      const std::string sql = "SAVEPOINT sp" + std::to_string(levels_.size());
      const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK) return fail(rc);
    }
    levels_.push_back(write);
    return ERROR_SUCCESS;
  }
  // Outermost level: a real BEGIN.
  const int rc = run(write ? kBeginWrite : kBeginRead);
  // Set before the error check so `fail` already reports a failed BEGIN IMMEDIATE as a write
  // failure.
  writing_ = write;
  if (rc != SQLITE_OK) return fail(rc);
  levels_.push_back(write);
  // Caching runs only in read transactions whose data version could be read; a write or a failed
  // version read empties the cache so nothing read before it is reused.
  caching_ = !write && readSnapshotVersion();
  if (!caching_) cache_->clear();
  return ERROR_SUCCESS;
}

bool HiveDb::readSnapshotVersion() {
  sqlite3_stmt* st = stmt(kDataVersion);
  if (!st) return false;
  const bool ok = sqlite3_step(st) == SQLITE_ROW;
  if (ok) cache_->validate(sqlite3_column_int64(st, 0));
  sqlite3_reset(st);
  return ok;
}

LSTATUS HiveDb::commit() {
  if (levels_.empty()) return ERROR_INVALID_HANDLE;
  // Only a write level that is not the outermost has a savepoint to release.
  const bool savepoint = levels_.back() && levels_.size() > 1;
  levels_.pop_back();
  if (!levels_.empty()) {
    // Inner read levels only pop.
    if (!savepoint) return ERROR_SUCCESS;
    const std::string sql = "RELEASE sp" + std::to_string(levels_.size());
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? ERROR_SUCCESS : fail(rc);
  }
  // Caching stops before COMMIT so nothing is cached outside a snapshot.
  caching_ = false;
  const int rc = run(kCommit);
  // The status is taken before ROLLBACK so the commit's error is reported, and the rollback keeps
  // the connection from staying inside a transaction.
  if (rc != SQLITE_OK) {
    const LSTATUS s = fail(rc);
    run(kRollback);
    return s;
  }
  return ERROR_SUCCESS;
}

void HiveDb::rollback() {
  if (levels_.empty()) return;
  // Same rule as `commit`: an inner write level has savepoint "sp<depth after pop>".
  const bool savepoint = levels_.back() && levels_.size() > 1;
  levels_.pop_back();
  if (!levels_.empty()) {
    if (savepoint) {
      const std::string n = std::to_string(levels_.size());
      // ROLLBACK TO undoes the work but keeps the savepoint open, so RELEASE follows to remove it.
      const std::string sql = "ROLLBACK TO sp" + n + "; RELEASE sp" + n;
      sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    }
    return;
  }
  caching_ = false;
  // Only an outermost write clears the cache; ending a read changes nothing.
  if (writing_) cache_->clear();
  run(kRollback);
}

LSTATUS HiveDb::keyExists(int64_t id, bool& exists) {
  // Both "exists" and "does not exist" are cached.
  if (const bool* known = caching_ ? cache_->keyExists(id) : nullptr) {
    exists = *known;
    return ERROR_SUCCESS;
  }
  sqlite3_stmt* st = stmt(kKeyExists);
  if (!st) return fail(sqlite3_errcode(db_));
  Use use(st);
  sqlite3_bind_int64(st, 1, id);
  const int rc = sqlite3_step(st);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return fail(rc);
  exists = rc == SQLITE_ROW;
  if (caching_) cache_->putKeyExists(id, exists);
  return ERROR_SUCCESS;
}

// On ERROR_FILE_NOT_FOUND `id` is untouched; only hits are cached.
LSTATUS HiveDb::findChild(int64_t parent, std::u16string_view name, int64_t& id) {
  const std::u16string fold = foldCase(name);
  if (const int64_t* known = caching_ ? cache_->child(parent, fold) : nullptr) {
    id = *known;
    return ERROR_SUCCESS;
  }
  sqlite3_stmt* st = stmt(kFindChild);
  if (!st) return fail(sqlite3_errcode(db_));
  Use use(st);
  sqlite3_bind_int64(st, 1, parent);
  bindText(st, 2, u8(fold));
  const int rc = sqlite3_step(st);
  if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
  if (rc != SQLITE_ROW) return fail(rc);
  id = sqlite3_column_int64(st, 0);
  if (caching_) cache_->putChild(parent, fold, id);
  return ERROR_SUCCESS;
}

// `cur` is both input and output of each step. Empty `parts` yields `from`, and on failure `id` is
// not written.
LSTATUS HiveDb::findPath(int64_t from, const std::vector<std::u16string>& parts, int64_t& id) {
  int64_t cur = from;
  for (const auto& part : parts) {
    const LSTATUS s = findChild(cur, part, cur);
    if (s != ERROR_SUCCESS) return s;
  }
  id = cur;
  return ERROR_SUCCESS;
}

// An existing child with the same folded name is returned with `created` false; `created` is also
// false on any error.
LSTATUS HiveDb::createChild(int64_t parent, std::u16string_view name, int64_t& id, bool& created) {
  LSTATUS s = findChild(parent, name, id);
  created = false;
  if (s != ERROR_FILE_NOT_FOUND) return s;
  sqlite3_stmt* st = stmt(kInsertKey);
  if (!st) return fail(sqlite3_errcode(db_));
  Use use(st);
  sqlite3_bind_int64(st, 1, parent);
  bindText(st, 2, u8(name));
  bindText(st, 3, u8(foldCase(name)));
  const int rc = sqlite3_step(st);
  if (rc != SQLITE_DONE) return fail(rc);
  // The new row's AUTOINCREMENT id.
  id = sqlite3_last_insert_rowid(db_);
  created = true;
  return ERROR_SUCCESS;
}

// Cached lists are copied into `out`, so callers may modify it freely.
LSTATUS HiveDb::children(int64_t id, std::vector<StoredKey>& out) {
  if (const auto* known = caching_ ? cache_->children(id) : nullptr) {
    out = *known;
    return ERROR_SUCCESS;
  }
  sqlite3_stmt* st = stmt(kChildren);
  if (!st) return fail(sqlite3_errcode(db_));
  Use use(st);
  sqlite3_bind_int64(st, 1, id);
  out.clear();
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    out.push_back({sqlite3_column_int64(st, 0), u16FromColumn(st, 1), u16FromColumn(st, 2)});
  }
  if (rc != SQLITE_DONE) return fail(rc);
  if (caching_) cache_->putChildren(id, out);
  return ERROR_SUCCESS;
}

// Always queries the database; counts are never cached.
LSTATUS HiveDb::childCount(int64_t id, int64_t& count) {
  sqlite3_stmt* st = stmt(kChildCount);
  if (!st) return fail(sqlite3_errcode(db_));
  Use use(st);
  sqlite3_bind_int64(st, 1, id);
  const int rc = sqlite3_step(st);
  if (rc != SQLITE_ROW) return fail(rc);
  count = sqlite3_column_int64(st, 0);
  return ERROR_SUCCESS;
}

LSTATUS HiveDb::getValue(int64_t id, std::u16string_view name, bool& found, StoredValue& out) {
  const std::u16string fold = foldCase(name);
  // A cached nullopt answers "no such value" without a query.
  if (const std::optional<StoredValue>* known = caching_ ? cache_->value(id, fold) : nullptr) {
    found = known->has_value();
    if (found) out = **known;
    return ERROR_SUCCESS;
  }
  sqlite3_stmt* st = stmt(kGetValue);
  if (!st) return fail(sqlite3_errcode(db_));
  Use use(st);
  sqlite3_bind_int64(st, 1, id);
  bindText(st, 2, u8(fold));
  const int rc = sqlite3_step(st);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return fail(rc);
  found = rc == SQLITE_ROW;
  if (found) out = valueFromRow(st, 0);
  // Misses are cached too, as nullopt.
  if (caching_) cache_->putValue(id, fold, found ? std::optional<StoredValue>(out) : std::nullopt);
  return ERROR_SUCCESS;
}

LSTATUS HiveDb::setValue(int64_t id, std::u16string_view name, DWORD type, const uint8_t* data,
                         size_t size) {
  sqlite3_stmt* st = stmt(kUpsertValue);
  if (!st) return fail(sqlite3_errcode(db_));
  Use use(st);
  sqlite3_bind_int64(st, 1, id);
  bindText(st, 2, u8(name));
  bindText(st, 3, u8(foldCase(name)));
  sqlite3_bind_int64(st, 4, type);
  static const uint8_t kEmpty = 0;
  // A null pointer would bind SQL NULL, which `data NOT NULL` rejects, so empty data binds a real
  // address with length 0 to store a zero-length blob.
  sqlite3_bind_blob(st, 5, size ? data : &kEmpty, static_cast<int>(size), SQLITE_TRANSIENT);
  const int rc = sqlite3_step(st);
  return rc == SQLITE_DONE ? ERROR_SUCCESS : fail(rc);
}

LSTATUS HiveDb::deleteValue(int64_t id, std::u16string_view name) {
  sqlite3_stmt* st = stmt(kDeleteValue);
  if (!st) return fail(sqlite3_errcode(db_));
  Use use(st);
  sqlite3_bind_int64(st, 1, id);
  bindText(st, 2, u8(foldCase(name)));
  const int rc = sqlite3_step(st);
  if (rc != SQLITE_DONE) return fail(rc);
  // Zero changed rows means no value with that folded name existed.
  return sqlite3_changes(db_) > 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

// Not cached; values come in first-insert order.
LSTATUS HiveDb::values(int64_t id, std::vector<StoredValue>& out) {
  sqlite3_stmt* st = stmt(kValues);
  if (!st) return fail(sqlite3_errcode(db_));
  Use use(st);
  sqlite3_bind_int64(st, 1, id);
  out.clear();
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) out.push_back(valueFromRow(st, 0));
  return rc == SQLITE_DONE ? ERROR_SUCCESS : fail(rc);
}

LSTATUS HiveDb::childValues(int64_t id, std::u16string_view valueName,
                            std::vector<std::pair<std::u16string, StoredValue>>& out) {
  const std::u16string fold = foldCase(valueName);
  // Cached rows are copied into `out`.
  if (const auto* known = caching_ ? cache_->childValues(id, fold) : nullptr) {
    out = *known;
    return ERROR_SUCCESS;
  }
  sqlite3_stmt* st = stmt(kChildValues);
  if (!st) return fail(sqlite3_errcode(db_));
  Use use(st);
  sqlite3_bind_int64(st, 1, id);
  bindText(st, 2, u8(fold));
  out.clear();
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) out.emplace_back(u16FromColumn(st, 0), valueFromRow(st, 1));
  if (rc != SQLITE_DONE) return fail(rc);
  if (caching_) cache_->putChildValues(id, fold, out);
  return ERROR_SUCCESS;
}

// Values go first because both statements walk the subtree through `keys`, which would be gone
// once the key rows are deleted. With `keepSelf` the start key's own values are still deleted;
// only its row stays.
LSTATUS HiveDb::deleteTree(int64_t id, bool keepSelf) {
  for (const char* sql : {kTreeValues, kTreeKeys}) {
    sqlite3_stmt* st = stmt(sql);
    if (!st) return fail(sqlite3_errcode(db_));
    Use use(st);
    sqlite3_bind_int64(st, 1, id);
    if (sql == kTreeKeys) sqlite3_bind_int(st, 2, keepSelf ? 1 : 0);
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) return fail(rc);
  }
  return ERROR_SUCCESS;
}

}  // namespace sigvale::platform
