#pragma once
// Secrets at rest. A PIN is proven by a PBKDF2 verifier and unwraps the application's
// random data key; private keys are sealed under that data key with AES-256-GCM, bound to
// their container and slot so a sealed key cannot be moved to another slot unnoticed.
#include <string>

#include "softskf/TokenModel.h"

namespace softskf {

inline constexpr size_t kDataKeyLen = 32;

// Key material derived from one PIN entry (slow on purpose: the cost is the iteration count).
struct PinKeys {
  Bytes verifier;
  Bytes wrapKey;
};
PinKeys derivePinKeys(const std::string& pin, const Bytes& salt, uint32_t iterations);

bool randomBytes(Bytes& out, size_t n);

// Fresh PIN record for `pin` wrapping `dataKey`.
bool makePinRecord(const std::string& pin, const Bytes& dataKey, uint32_t iterations, uint32_t maxRetry,
                   PinRecord& out);
// True when `keys` prove the record's PIN; then `dataKey` holds the unwrapped data key.
bool openPinRecord(const PinRecord& record, const PinKeys& keys, Bytes& dataKey);

Bytes seal(const Bytes& key, const Bytes& plain, const std::string& context);
bool unseal(const Bytes& key, const Bytes& sealed, const std::string& context, Bytes& plain);

// Overwrites a secret before its memory is given back.
void wipe(Bytes& b);
void wipe(std::string& s);

}  // namespace softskf
