#pragma once
// Pieces shared by the SM2 public- and private-key operations.
#include <cstddef>
#include <cstdint>

#include "sm/Sm2Field.h"
#include "sm/Sm2Point.h"

namespace sigvale::sm {

// Uniform random scalar in [1, n - 1] (in [1, n - 2] with forKey, the range of private keys), from
// the OpenSSL private generator by rejection sampling. False when the generator fails.
bool sm2RandomScalar(U256& k, bool forKey);

// Affine X || Y of a projective point; false for the point at infinity (the verdict is public).
bool sm2PointBytes(const Sm2Jp& p, uint8_t xy[64]);

// GM/T 0003 key derivation with SM3 over the shared point x2 || y2 (64 bytes): out ^= KDF(len).
// Returns false when the derived key stream is all zero (the caller draws a fresh k).
bool sm2KdfXor(const uint8_t x2y2[64], uint8_t* data, size_t len);

// C3 = SM3(x2 || M || y2).
void sm2CipherHash(const uint8_t x2y2[64], const uint8_t* msg, size_t len, uint8_t c3[32]);

}  // namespace sigvale::sm
