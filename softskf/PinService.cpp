/*
 * Implements the PIN rules over one TokenTxn per call. openPin finds the admin or user PinRecord,
 * and attempt spends and saves a try before it derives any keys. proveThenReplace takes the data
 * key unwrapped by a successful attempt, wraps it under a new PIN and saves again under the same
 * lock. Both records of an application wrap the same data key, which is why the administrator PIN
 * can re-key the user PIN.
 */
#include "softskf/PinService.h"

#include "softskf/Sealing.h"
#include "softskf/TokenStore.h"

namespace softskf {
namespace {

bool pinLengthOk(const std::string& pin) { return pin.size() >= kMinPinLen && pin.size() <= kMaxPinLen; }

// Null for any other type, which openPin reports as SAR_USER_TYPE_INVALID.
PinRecord* pinOf(AppRecord& app, ULONG pinType) {
  if (pinType == USER_TYPE) return &app.user;
  if (pinType == ADMIN_TYPE) return &app.admin;
  return nullptr;
}

// Spends one try, saves, compares, and restores the counter on success. The caller's
// transaction stays open so a following change is made under the same lock.
ULONG attempt(TokenTxn& txn, PinRecord& rec, const std::string& pin, uint32_t iterations, ULONG* retryCount,
              Bytes& dataKey) {
  auto report = [&](ULONG n) {
    if (retryCount) *retryCount = n;
  };
  // At zero the call is refused without spending or saving anything.
  if (rec.remaining == 0) {
    report(0);
    return SAR_PIN_LOCKED;
  }
  if (!pinLengthOk(pin)) {
    report(rec.remaining);
    return SAR_PIN_LEN_RANGE;
  }
  // Saved before the slow derivation; a failed save ends the call before any comparison.
  rec.remaining--;
  if (ULONG rv = txn.save()) return rv;
  PinKeys keys = derivePinKeys(pin, rec.salt, iterations);
  bool ok = openPinRecord(rec, keys, dataKey);
  wipe(keys.wrapKey);
  if (!ok) {
    report(rec.remaining);
    // With remaining 1, a wrong PIN leaves 0 and gives SAR_PIN_LOCKED. With remaining 2 it leaves
    // 1 and gives SAR_PIN_INCORRECT.
    return rec.remaining == 0 ? SAR_PIN_LOCKED : SAR_PIN_INCORRECT;
  }
  // Success resets the counter, and only this second save makes that reset last.
  rec.remaining = rec.maxRetry;
  report(rec.remaining);
  return txn.save();
}

// Opens the token exclusively and finds the application's PIN record.
ULONG openPin(TokenTxn& txn, const std::string& app, ULONG pinType, AppRecord*& appRec, PinRecord*& pin) {
  if (txn.status()) return txn.status();
  appRec = txn.record().findApp(app);
  if (!appRec) return SAR_APPLICATION_NOT_EXISTS;
  pin = pinOf(*appRec, pinType);
  return pin ? SAR_OK : SAR_USER_TYPE_INVALID;
}

// Re-wraps the data key under a new PIN, keeping the retry limit.
ULONG replacePin(PinRecord& rec, const std::string& newPin, const Bytes& dataKey, uint32_t iterations) {
  if (!pinLengthOk(newPin)) return SAR_PIN_LEN_RANGE;
  // Built aside, so a failed makePinRecord leaves the old PIN in force. The new record gets a
  // fresh salt and starts at rec.maxRetry.
  PinRecord fresh;
  if (!makePinRecord(newPin, dataKey, iterations, rec.maxRetry, fresh)) return SAR_FAIL;
  rec = fresh;
  return SAR_OK;
}

// Proves one PIN, then sets a new value for one PIN of the same application (the same one
// for a change, the user PIN for an unblock), all under one lock.
ULONG proveThenReplace(const std::string& token, const std::string& app, ULONG proveType, const std::string& provePin,
                       ULONG targetType, const std::string& newPin, ULONG* retryCount) {
  // Checked before the lock is taken, so a bad new PIN spends no try.
  if (!pinLengthOk(newPin)) return SAR_PIN_LEN_RANGE;
  TokenTxn txn(token, true);
  AppRecord* a = nullptr;
  PinRecord* proof = nullptr;
  if (ULONG rv = openPin(txn, app, proveType, a, proof)) return rv;
  Bytes dataKey;
  uint32_t iterations = txn.record().kdfIterations;
  ULONG rv = attempt(txn, *proof, provePin, iterations, retryCount, dataKey);
  // pinOf is non-null here, because the target is either the type openPin accepted or USER_TYPE.
  // The change stays in memory until the save below.
  if (rv == SAR_OK) rv = replacePin(*pinOf(*a, targetType), newPin, dataKey, iterations);
  if (rv == SAR_OK) rv = txn.save();
  wipe(dataKey);
  return rv;
}

}  // namespace

ULONG verifyPin(const std::string& token, const std::string& app, ULONG pinType, const std::string& pin,
                ULONG* retryCount, Bytes& dataKey) {
  TokenTxn txn(token, true);
  AppRecord* a = nullptr;
  PinRecord* rec = nullptr;
  if (ULONG rv = openPin(txn, app, pinType, a, rec)) return rv;
  return attempt(txn, *rec, pin, txn.record().kdfIterations, retryCount, dataKey);
}

ULONG changePin(const std::string& token, const std::string& app, ULONG pinType, const std::string& oldPin,
                const std::string& newPin, ULONG* retryCount) {
  return proveThenReplace(token, app, pinType, oldPin, pinType, newPin, retryCount);
}

ULONG unblockPin(const std::string& token, const std::string& app, const std::string& adminPin,
                 const std::string& newUserPin, ULONG* retryCount) {
  return proveThenReplace(token, app, ADMIN_TYPE, adminPin, USER_TYPE, newUserPin, retryCount);
}

ULONG pinInfo(const std::string& token, const std::string& app, ULONG pinType, ULONG* maxRetry, ULONG* remaining,
              BOOL* isDefault) {
  if (!maxRetry || !remaining || !isDefault) return SAR_INVALIDPARAMERR;
  // Opened with false and never saved, so reporting neither spends nor restores a try.
  TokenTxn txn(token, false);
  if (txn.status()) return txn.status();
  AppRecord* a = txn.record().findApp(app);
  if (!a) return SAR_APPLICATION_NOT_EXISTS;
  PinRecord* rec = pinOf(*a, pinType);
  if (!rec) return SAR_USER_TYPE_INVALID;
  *maxRetry = rec->maxRetry;
  *remaining = rec->remaining;
  *isDefault = rec->isDefault ? 1 : 0;
  return SAR_OK;
}

ULONG makeApp(const std::string& name, const std::string& adminPin, uint32_t adminRetry, const std::string& userPin,
              uint32_t userRetry, uint32_t kdfIterations, AppRecord& out) {
  // In this order a bad PIN length is reported before a bad name (1 to 32 bytes) or a bad retry
  // limit (1 to 15).
  if (!pinLengthOk(adminPin) || !pinLengthOk(userPin)) return SAR_PIN_LEN_RANGE;
  if (name.empty() || name.size() > 32) return SAR_APPLICATION_NAME_INVALID;
  if (adminRetry == 0 || userRetry == 0 || adminRetry > 15 || userRetry > 15) return SAR_INVALIDPARAMERR;
  Bytes dataKey;
  out = AppRecord{};
  out.name = name;
  // One random 32-byte data key is wrapped under both PINs, each with its own salt. On failure
  // `out` may be partly filled.
  bool ok = randomBytes(dataKey, kDataKeyLen) &&
            makePinRecord(adminPin, dataKey, kdfIterations, adminRetry, out.admin) &&
            makePinRecord(userPin, dataKey, kdfIterations, userRetry, out.user);
  wipe(dataKey);
  return ok ? SAR_OK : SAR_FAIL;
}

}  // namespace softskf
