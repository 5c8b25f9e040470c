#pragma once
// The secrets of the challenge-and-response handshake ("/token/token"): a byte permutation S, its
// inverse, and a constant K of 16 decimal digits. They are machine-wide registry settings
// (HKEY_LOCAL_MACHINE\Software\Sigvale\ObjectServers\LumSigvale\Handshake: "Table" and
// "InverseTable" REG_BINARY of 256 bytes, "Constant" REG_SZ), created with fresh random values
// at registration when absent, so that a client program can be given the same values
// (`sigvale reg query` / `sigvale reg set`). Never logged.
#include <array>
#include <cstdint>
#include <string>

#include "platform/win/WinTypes.h"

namespace sigvale::legacy {

inline constexpr char16_t kHandshakeKey[] = u"Software\\Sigvale\\ObjectServers\\LumSigvale\\Handshake";

struct HandshakeSecrets {
  std::array<uint8_t, 256> table{};
  std::array<uint8_t, 256> inverse{};
  std::string constant;  // 16 ASCII digits
};

// Creates the settings that are absent, in one transaction: fresh random values, except that a
// table or inverse already there decides the other one. Values that exist are kept, also when
// damaged (clients may have been given them). ERROR_SUCCESS or the registry's status.
platform::DWORD ensureHandshakeSecrets();

// Reads the settings; false when one is missing or damaged (the table not a permutation, the
// inverse not its inverse, the constant not 16 digits).
bool loadHandshakeSecrets(HandshakeSecrets& out);

// Fresh random secrets; false when the random generator fails.
bool makeHandshakeSecrets(HandshakeSecrets& out);

}  // namespace sigvale::legacy
