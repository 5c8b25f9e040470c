#pragma once
// The PIN rules of an application: verify, change, unblock, report. Every attempt first
// spends one try and saves the counter, then compares; a killed process therefore cannot
// hand back a try. The PIN is only ever held long enough to derive its keys.
#include <string>

#include "softskf/SkfTypes.h"
#include "softskf/TokenModel.h"

namespace softskf {

// PINs outside this length range are refused before any try is spent.
inline constexpr size_t kMinPinLen = 4;
inline constexpr size_t kMaxPinLen = 64;

// On success `dataKey` is the application's data key. The retry count is what remains
// (the maximum after a success).
ULONG verifyPin(const std::string& token, const std::string& app, ULONG pinType, const std::string& pin,
                ULONG* retryCount, Bytes& dataKey);
ULONG changePin(const std::string& token, const std::string& app, ULONG pinType, const std::string& oldPin,
                const std::string& newPin, ULONG* retryCount);
// Sets a new user PIN and clears its counter, proven by the administrator PIN.
ULONG unblockPin(const std::string& token, const std::string& app, const std::string& adminPin,
                 const std::string& newUserPin, ULONG* retryCount);
ULONG pinInfo(const std::string& token, const std::string& app, ULONG pinType, ULONG* maxRetry, ULONG* remaining,
              BOOL* isDefault);

// A new application record with fresh data key and both PINs.
ULONG makeApp(const std::string& name, const std::string& adminPin, uint32_t adminRetry, const std::string& userPin,
              uint32_t userRetry, uint32_t kdfIterations, AppRecord& out);

}  // namespace softskf
