/*
 * Registers the identifiers of kSmOids with OpenSSL's object table. addSmOids looks up each dotted
 * identifier and creates only the unknown ones, holding a process-wide mutex while it does. An
 * atomic flag is set only once every row is known, and after that later calls skip the lock
 * entirely.
 */
#include "core/gateway/SmOids.h"

#include <openssl/objects.h>

#include <atomic>
#include <mutex>

namespace sigvale {

namespace {

// One row passed to OBJ_create: the dotted digits, then the short name, then the long name.
struct SmOid {
  const char* oid;
  const char* shortName;
  const char* longName;
};

constexpr SmOid kSmOids[] = {
    {"1.2.156.197.1.301", "SZOID_SM2_SM2_OLD", "szOID_SM2_SM2_old"},
    {"1.2.156.197.1.501", "SZOID_SM2_SM3SM2_OLD", "szOID_SM2_SM3SM2_old"},
    {"1.2.156.197.1.502", "SZOID_SM2_SHA1SM2_OLD", "szOID_SM2_SHA1SM2_old"},
    {"1.2.156.197.1.503", "SZOID_SM2_SHA256SM2_OLD", "szOID_SM2_SHA256SM2_old"},
    {"1.2.156.197.1.401", "SZOID_SM3_OLD", "szOID_SM3_old"},
    {"1.2.156.197.1.401.1", "SZOID_SM3_NO_KEY_OLD", "szOID_SM3_NO_KEY_old"},
    {"1.2.156.197.1.401.2", "SZOID_SM3_WITH_KEY_OLD", "szOID_SM3_WITH_KEY_old"},
    {"1.2.840.10045.2.1", "SZOID_ECC", "szOID_ECC"},
    {"1.2.156.10197.1.301", "SZOID_SM2_SM2", "szOID_SM2_SM2"},
    {"1.2.156.10197.1.501", "SZOID_SM2_SM3SM2", "szOID_SM2_SM3SM2"},
    {"1.2.156.10197.1.502", "SZOID_SM2_SHA1SM2", "szOID_SM2_SHA1SM2"},
    {"1.2.156.10197.1.503", "SZOID_SM2_SHA256SM2", "szOID_SM2_SHA256SM2"},
    {"1.2.156.10197.1.401", "SZOID_SM3", "szOID_SM3"},
    {"1.2.156.10197.1.401.1", "SZOID_SM3_NO_KEY", "szOID_SM3_NO_KEY"},
    {"1.2.156.10197.1.401.2", "SZOID_SM3_WITH_KEY", "szOID_SM3_WITH_KEY"},
    {"1.2.156.10197.1.104", "SZOID_SM4", "szOID_SM4"},
};

// The object table is not safe to extend from two threads at once.
std::mutex& tableMutex() {
  // The function-local static is built on first use, and C++ makes that construction thread-safe.
  static std::mutex m;
  return m;
}

}  // namespace

void addSmOids() {
  // Once every row is known nothing can change, so later calls (one per request) return at once.
  static std::atomic<bool> complete{false};
  // This acquire load pairs with the release store below, so a true flag also means every
  // registration is visible to this thread.
  if (complete.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(tableMutex());
  bool all = true;
  for (const SmOid& row : kSmOids) {
    // Short-circuiting means OBJ_create runs only for identifiers still unknown. A row already
    // known, whether built in or added by an earlier call, counts as success.
    if (OBJ_txt2nid(row.oid) == NID_undef && OBJ_create(row.oid, row.shortName, row.longName) == NID_undef) {
      all = false;
    }
  }
  // If any creation failed the flag stays false, and the next call retries the whole table under
  // the lock.
  complete.store(all, std::memory_order_release);
}

}  // namespace sigvale
