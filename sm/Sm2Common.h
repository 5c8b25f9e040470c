#pragma once
// Pieces shared by the SM2 public- and private-key operations.
#include <cstddef>
#include <cstdint>

#include "sm/SmOwn.h"

namespace sigvale::sm {

// Random scalar in [1, limit - 1] from the OpenSSL private generator, flagged constant-time.
bool sm2RandomScalar(BIGNUM* out, const BIGNUM* limit);

// GM/T 0003 key derivation with SM3 over the shared point x2 || y2 (64 bytes): out ^= KDF(len).
// Returns false when the derived key stream is all zero (the caller draws a fresh k).
bool sm2KdfXor(const uint8_t x2y2[64], uint8_t* data, size_t len);

// C3 = SM3(x2 || M || y2).
void sm2CipherHash(const uint8_t x2y2[64], const uint8_t* msg, size_t len, uint8_t c3[32]);

}  // namespace sigvale::sm
