#pragma once
// One hive's database: keys as rows with a parent, values as rows of a key. All SQL is fixed text
// with bound parameters. Callers hold `mutex()` and a Txn for every use. Lookups in read
// transactions are remembered until another connection commits or this one writes.
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

namespace sigvale::platform {

inline constexpr int64_t kRootKeyId = 1;

class HiveReadCache;

struct StoredValue {
  std::u16string name;
  DWORD type = 0;
  std::vector<uint8_t> data;
};

struct StoredKey {
  int64_t id = 0;
  std::u16string name;
  std::u16string fold;
};

class HiveDb final {
 public:
  // Opens (creating when missing) the database file; ERROR_BADDB when it is not a usable database.
  static LSTATUS open(const std::string& path, std::shared_ptr<HiveDb>& out);
  ~HiveDb();
  HiveDb(const HiveDb&) = delete;
  HiveDb& operator=(const HiveDb&) = delete;

  std::recursive_mutex& mutex() { return mu_; }
  const std::string& path() const { return path_; }
  pid_t ownerPid() const { return pid_; }

  // Transactions (nesting joins the outermost one).
  LSTATUS begin(bool write);
  LSTATUS commit();
  void rollback();

  LSTATUS keyExists(int64_t id, bool& exists);
  LSTATUS findChild(int64_t parent, std::u16string_view name, int64_t& id);  // ERROR_FILE_NOT_FOUND
  LSTATUS findPath(int64_t from, const std::vector<std::u16string>& parts, int64_t& id);
  LSTATUS createChild(int64_t parent, std::u16string_view name, int64_t& id, bool& created);
  LSTATUS children(int64_t id, std::vector<StoredKey>& out);
  LSTATUS childCount(int64_t id, int64_t& count);

  LSTATUS getValue(int64_t id, std::u16string_view name, bool& found, StoredValue& out);
  LSTATUS setValue(int64_t id, std::u16string_view name, DWORD type, const uint8_t* data, size_t size);
  LSTATUS deleteValue(int64_t id, std::u16string_view name);  // ERROR_FILE_NOT_FOUND
  LSTATUS values(int64_t id, std::vector<StoredValue>& out);
  // For each child of `id` in name order that holds the value: (child name, value).
  LSTATUS childValues(int64_t id, std::u16string_view valueName,
                      std::vector<std::pair<std::u16string, StoredValue>>& out);
  LSTATUS deleteTree(int64_t id, bool keepSelf);

 private:
  HiveDb() = default;
  sqlite3_stmt* stmt(const char* sql);
  int run(const char* sql);
  bool readSnapshotVersion();  // starts the read snapshot and checks the cache against it  // a cached statement without parameters or rows; SQLITE_OK when done
  LSTATUS fail(int rc);

  sqlite3* db_ = nullptr;
  std::string path_;
  pid_t pid_ = 0;
  std::recursive_mutex mu_;
  std::vector<bool> levels_;  // open transaction levels, true for a write level
  bool writing_ = false;
  std::map<const char*, sqlite3_stmt*> stmts_;
  std::unique_ptr<HiveReadCache> cache_;
  bool caching_ = false;  // in an outer read transaction whose snapshot the cache matches
};

// Holds the hive's lock and a transaction for one call; rolls back unless committed.
class HiveTxn final {
 public:
  HiveTxn(HiveDb& db, bool write) : db_(db), lock_(db.mutex()), write_(write) { status_ = db_.begin(write); }
  ~HiveTxn() {
    // An unfinished write is undone; a read simply ends (without spoiling an outer write).
    if (status_ == ERROR_SUCCESS && !done_) {
      if (write_) {
        db_.rollback();
      } else {
        db_.commit();
      }
    }
  }
  HiveTxn(const HiveTxn&) = delete;
  HiveTxn& operator=(const HiveTxn&) = delete;
  LSTATUS status() const { return status_; }
  LSTATUS commit() {
    done_ = true;
    return status_ == ERROR_SUCCESS ? db_.commit() : status_;
  }

 private:
  HiveDb& db_;
  std::lock_guard<std::recursive_mutex> lock_;
  bool write_;
  LSTATUS status_;
  bool done_ = false;
};

}  // namespace sigvale::platform
