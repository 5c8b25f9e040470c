#pragma once
// Points of the SM2 curve y^2 = x^3 - 3x + b in homogeneous projective coordinates over the
// Montgomery field of Sm2Field.h, with the complete addition formulas of Renes, Costello and
// Batina (2016, a = -3): one formula for every pair of inputs, the point at infinity (0 : 1 : 0)
// included, so the constant-time paths need no special cases.
#include <cstdint>

#include "sm/Sm2Field.h"

namespace sigvale::sm {

struct Sm2Jp {  // (X : Y : Z), x = X/Z, y = Y/Z; Z = 0 is the point at infinity
  U256 x, y, z;
};
struct Sm2Ap {  // affine, Montgomery form
  U256 x, y;
};

Sm2Jp sm2Infinity();
Sm2Jp sm2FromAffine(const Sm2Ap& a);
void sm2Add(Sm2Jp& r, const Sm2Jp& p, const Sm2Jp& q);
// q must not be the point at infinity.
void sm2AddAffine(Sm2Jp& r, const Sm2Jp& p, const Sm2Ap& q);
void sm2Double(Sm2Jp& r, const Sm2Jp& p);
uint64_t sm2IsInfinity(const Sm2Jp& p);
// Affine coordinates (Montgomery form); infinity gives (0, 0). Constant time.
void sm2ToAffine(Sm2Ap& r, const Sm2Jp& p);

// 32-byte big-endian X and Y to a curve point; false when a coordinate is not below p or the point
// is not on the curve (public inputs).
bool sm2PointFromBytes(Sm2Ap& r, const uint8_t xy[64]);
// Affine coordinates as X || Y, 32 bytes each, big-endian.
void sm2PointToBytes(uint8_t xy[64], const Sm2Ap& a);

// k·G, k any 256-bit value (taken mod n); constant time: one precomputed table per signed 5-bit
// window (52 tables of 1..16 multiples), no doublings.
void sm2MulBase(Sm2Jp& r, const U256& k);
// k·P, constant time in k and P: signed 5-bit windows over the multiples 1..16 of P.
void sm2MulPoint(Sm2Jp& r, const Sm2Ap& p, const U256& k);
// s·G + t·P for public s, t and P only (variable time: width-5 NAF of t, the G tables for s).
void sm2MulBaseAddPublic(Sm2Jp& r, const U256& s, const Sm2Ap& p, const U256& t);
// True when s·G + t·P is not the point at infinity and its x coordinate mod n equals x (x < n):
// the verification check, without the inversion to affine form. Variable time.
bool sm2MulBaseAddPublicXModN(const U256& s, const Sm2Ap& p, const U256& t, const U256& x);

}  // namespace sigvale::sm
