#pragma once
// The SM2 recommended 256-bit prime curve (GM/T 0003 part 5), built once per process with the
// generator's multiples precomputed, then shared read-only by every SM2 operation.
#include <openssl/bn.h>
#include <openssl/ec.h>

#include <cstddef>
#include <cstdint>

namespace sigvale::sm {

inline constexpr size_t kSm2FieldLen = 32;

struct Sm2Curve {
  EC_GROUP* group = nullptr;
  BIGNUM* n = nullptr;  // group order
  // a || b || xG || yG, each 32 bytes big-endian: the fixed part of the user value Z.
  uint8_t zParams[4 * kSm2FieldLen] = {};
};

// Null when OpenSSL could not build the group (out of memory).
const Sm2Curve* sm2Curve();

// A BN_CTX of the calling thread, kept for the thread's life (null when memory runs out). Users
// bracket their temporaries with BnFrame so that nested calls share it safely.
BN_CTX* sm2ThreadCtx();

// Loads a point from 32-byte X and Y; false when the coordinates are not a point of the curve.
bool sm2PointFromXY(const uint8_t* x, const uint8_t* y, EC_POINT* out, BN_CTX* ctx);
// Writes the affine coordinates as 32 + 32 bytes; false for the point at infinity.
bool sm2PointToXY(const EC_POINT* p, uint8_t xy[2 * kSm2FieldLen], BN_CTX* ctx);

}  // namespace sigvale::sm
