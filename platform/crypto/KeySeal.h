#pragma once
// Private keys at rest: sealed with AES-256-GCM under the user's master key, the stand-in for
// the platform's data protection. The master key is 32 random bytes in <profile>/crypto/master.key
// (0600), made on first use; it appears in no other file. The associated data binds a sealed key
// to its provider, container and key spec, so a sealed value copied elsewhere does not open.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

namespace sigvale::platform {

// NTE_FAIL when the master key cannot be made or read.
DWORD sealSecret(const std::vector<uint8_t>& secret, const std::string& context, std::vector<uint8_t>& sealed);
// NTE_BAD_DATA when the value was changed, belongs elsewhere or the master key differs.
DWORD openSealed(const std::vector<uint8_t>& sealed, const std::string& context, std::vector<uint8_t>& secret);

// Path of the master key file of the current profile.
std::string masterKeyPath();

}  // namespace sigvale::platform
