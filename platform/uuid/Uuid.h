#pragma once
// UUIDs for new key-container names (UuidCreate / UuidToStringW stand-in): random, version 4,
// rendered lower-case with hyphens and no braces, e.g. "1b4e28ba-2fa1-41d2-883f-0016d3cca427".
#include <cstdint>
#include <string>

#include "platform/win/WinTypes.h"

namespace sigvale::platform {

struct UUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};

inline constexpr int32_t RPC_S_OK = 0;
inline constexpr int32_t RPC_S_OUT_OF_MEMORY = 14;

int32_t UuidCreate(UUID* out);
// 36 characters; the fields print as numbers, as the platform does.
std::u16string UuidToStringW(const UUID& uuid);
// Both steps at once; empty when no random bytes could be drawn.
std::u16string newUuidString();

}  // namespace sigvale::platform
