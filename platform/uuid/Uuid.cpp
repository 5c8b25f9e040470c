/*
 * Builds random version-4 UUIDs from OpenSSL random bytes and prints them as 36 lower-case hex
 * characters with hyphens. newUuidString chains the two steps and yields an empty string when
 * drawing the bytes fails.
 */
#include "platform/uuid/Uuid.h"

#include <openssl/rand.h>

#include <cstdio>
#include <cstring>

namespace sigvale::platform {

int32_t UuidCreate(UUID* out) {
  if (out == nullptr) return RPC_S_OUT_OF_MEMORY;
  uint8_t b[16];
  if (RAND_bytes(b, sizeof b) != 1) return RPC_S_OUT_OF_MEMORY;
  // Bytes 0 to 3 become Data1 most significant first, so the printed text follows the drawn byte
  // order.
  out->Data1 = (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
               (static_cast<uint32_t>(b[2]) << 8) | b[3];
  out->Data2 = static_cast<uint16_t>((b[4] << 8) | b[5]);
  out->Data3 = static_cast<uint16_t>((((b[6] << 8) | b[7]) & 0x0FFF) | 0x4000);  // version 4
  std::memcpy(out->Data4, b + 8, 8);
  out->Data4[0] = static_cast<uint8_t>((out->Data4[0] & 0x3F) | 0x80);           // RFC 4122 variant
  return RPC_S_OK;
}

std::u16string UuidToStringW(const UUID& u) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", u.Data1, u.Data2, u.Data3,
                u.Data4[0], u.Data4[1], u.Data4[2], u.Data4[3], u.Data4[4], u.Data4[5], u.Data4[6], u.Data4[7]);
  // Only the 8-4-4-4-12 hex digits and hyphens are kept, not the terminator.
  return std::u16string(buf, buf + 36);
}

std::u16string newUuidString() {
  UUID u;
  return UuidCreate(&u) == RPC_S_OK ? UuidToStringW(u) : std::u16string();
}

}  // namespace sigvale::platform
