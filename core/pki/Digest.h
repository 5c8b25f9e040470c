#pragma once
// Digests by hash code: SM3 (our own), SHA-1, SHA-256 and MD5 (OpenSSL one-shot functions).
#include <cstdint>

#include "core/gateway/BinData.h"

namespace sigvale {

// 0x21 SM3, 0x31 SHA-1, 0x32 SHA-256, 0x33 MD5 into out (resized to hashLen).
uint32_t digest(const BinData& data, uint32_t hashAlg, BinData& out);
uint32_t digest(const void* data, size_t len, uint32_t hashAlg, BinData& out);
// 32 for 0x21, 0x22, 0x32; 20 for 0x31; 16 for 0x33; -1 otherwise.
int hashLen(uint32_t hashAlg);
// Dotted digest OID text; "" for reserved and unknown codes.
const char* hashOid(uint32_t hashAlg);

}  // namespace sigvale
