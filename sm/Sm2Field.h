#pragma once
// 256-bit modular arithmetic for SM2: the field modulo p and the scalars modulo n, as four
// 64-bit limbs (least significant first) in Montgomery form. Every operation runs in time
// independent of the values (no branches or indexes on them); only the moduli are public.
#include <cstdint>

namespace sigvale::sm {

struct U256 {
  uint64_t w[4];
};

struct MontModulus {
  U256 m;
  uint64_t n0;  // -m^-1 mod 2^64
  U256 one;     // R mod m, R = 2^256
  U256 rr;      // R^2 mod m
};

// The SM2 prime p = 2^256 - 2^224 - 2^96 + 2^64 - 1 and the group order n, as constants (usable
// from any static initialiser).
inline constexpr MontModulus kSm2PMod = {
    {{0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFF00000000ull, 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFEFFFFFFFFull}},
    0x0000000000000001ull,
    {{0x0000000000000001ull, 0x00000000FFFFFFFFull, 0x0000000000000000ull, 0x0000000100000000ull}},
    {{0x0000000200000003ull, 0x00000002FFFFFFFFull, 0x0000000100000001ull, 0x0000000400000002ull}}};
inline constexpr MontModulus kSm2NMod = {
    {{0x53BBF40939D54123ull, 0x7203DF6B21C6052Bull, 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFEFFFFFFFFull}},
    0x327F9E8872350975ull,
    {{0xAC440BF6C62ABEDDull, 0x8DFC2094DE39FAD4ull, 0x0000000000000000ull, 0x0000000100000000ull}},
    {{0x901192AF7C114F20ull, 0x3464504ADE6FA2FAull, 0x620FC84C3AFFE0D4ull, 0x1EB5E412A22B3D3Bull}}};
inline const MontModulus& sm2P() { return kSm2PMod; }
inline const MontModulus& sm2N() { return kSm2NMod; }

// r = a·b·R^-1 mod m (a, b < m).
inline void montMul(U256& r, const U256& a, const U256& b, const MontModulus& m);
inline void montSqr(U256& r, const U256& a, const MontModulus& m) { montMul(r, a, a, m); }
// r = a ± b mod m (a, b < m).
inline void modAdd(U256& r, const U256& a, const U256& b, const MontModulus& m);
inline void modSub(U256& r, const U256& a, const U256& b, const MontModulus& m);
// montMul and montSqr for the SM2 prime, with its special-form reduction.
inline void fpMul(U256& r, const U256& a, const U256& b);
inline void fpSqr(U256& r, const U256& a);
// modAdd and modSub for the SM2 prime.
inline void fpAdd(U256& r, const U256& a, const U256& b);
inline void fpSub(U256& r, const U256& a, const U256& b);
// Into and out of the Montgomery form.
void toMont(U256& r, const U256& a, const MontModulus& m);
void fromMont(U256& r, const U256& a, const MontModulus& m);
// r = a^-1 (Fermat, a^(m-2); m prime), Montgomery in and out; 0 maps to 0.
void montInv(U256& r, const U256& a, const MontModulus& m);
// montInv for the SM2 prime on the special-form multiply.
void fpInv(U256& r, const U256& a);
// a mod m for any 256-bit a, when m > 2^255 (one conditional subtraction).
void reduceOnce(U256& r, const U256& a, const MontModulus& m);

// Masks: all ones when true.
uint64_t u256IsZero(const U256& a);
uint64_t u256Eq(const U256& a, const U256& b);
uint64_t u256Less(const U256& a, const U256& b);
// r = mask ? a : r
void u256Select(U256& r, const U256& a, uint64_t mask);

// 32 bytes big-endian.
void u256FromBytes(U256& r, const uint8_t in[32]);
void u256ToBytes(uint8_t out[32], const U256& a);

}  // namespace sigvale::sm

// The hot operations, inline so that the point formulas keep their operands in registers.
#include "sm/Sm2FieldInline.h"
