#include "sm/Sm2Field.h"

#include "sm/SmCt.h"

namespace sigvale::sm {
namespace {

using u128 = unsigned __int128;

// r = a - b, returns the borrow (0 or 1).
inline uint64_t sub4(U256& r, const U256& a, const U256& b) {
  uint64_t borrow = 0;
  for (int i = 0; i < 4; ++i) {
    const u128 d = u128(a.w[i]) - b.w[i] - borrow;
    r.w[i] = uint64_t(d);
    borrow = uint64_t(d >> 64) & 1;
  }
  return borrow;
}

// hi:t mod m when the value is below 2m: subtract m unless that borrows past hi.
inline void finalSub(U256& r, const U256& t, uint64_t hi, const U256& m) {
  U256 s;
  const uint64_t borrow = sub4(s, t, m);
  // keep t when (hi:t) < m, i.e. the subtraction borrowed and hi is 0
  const uint64_t keepT = 0 - (borrow & (hi ^ 1));
  for (int i = 0; i < 4; ++i) r.w[i] = (t.w[i] & keepT) | (s.w[i] & ~keepT);
}

}  // namespace

void toMont(U256& r, const U256& a, const MontModulus& m) { montMul(r, a, m.rr, m); }

void fromMont(U256& r, const U256& a, const MontModulus& m) {
  const U256 one{{1, 0, 0, 0}};
  montMul(r, a, one, m);
}

namespace {

// a^(m-2) with a fixed 4-bit window; the exponent is public, so indexing by it is fine.
template <class Mul>
void fermatInverse(U256& r, const U256& a, const MontModulus& mod, Mul mul) {
  U256 table[16];
  table[0] = mod.one;
  table[1] = a;
  for (int i = 2; i < 16; ++i) mul(table[i], table[i - 1], a);
  U256 e;
  const U256 two{{2, 0, 0, 0}};
  sub4(e, mod.m, two);
  U256 acc = mod.one;
  for (int i = 63; i >= 0; --i) {
    for (int s = 0; s < 4; ++s) mul(acc, acc, acc);
    const unsigned nib = unsigned(e.w[i / 16] >> (4 * (i % 16))) & 0xF;
    mul(acc, acc, table[nib]);
  }
  r = acc;
}

}  // namespace

void montInv(U256& r, const U256& a, const MontModulus& mod) {
  fermatInverse(r, a, mod, [&mod](U256& o, const U256& x, const U256& y) { montMul(o, x, y, mod); });
}

void fpInv(U256& r, const U256& a) {
  // a^(p-2) by an addition chain: p - 2 is 31 ones, a zero, 128 ones, 32 zeros, 62 ones, 0, 1.
  // x_k = a^(2^k - 1); 256 squarings and 15 multiplications.
  auto sqrN = [](U256& t, int n) {
    for (int i = 0; i < n; ++i) fpSqr(t, t);
  };
  U256 x2, x3, x6, x12, x24, x30, x31, x32, t;
  fpSqr(x2, a);
  fpMul(x2, x2, a);
  fpSqr(x3, x2);
  fpMul(x3, x3, a);
  x6 = x3;
  sqrN(x6, 3);
  fpMul(x6, x6, x3);
  x12 = x6;
  sqrN(x12, 6);
  fpMul(x12, x12, x6);
  x24 = x12;
  sqrN(x24, 12);
  fpMul(x24, x24, x12);
  x30 = x24;
  sqrN(x30, 6);
  fpMul(x30, x30, x6);
  fpSqr(x31, x30);
  fpMul(x31, x31, a);
  fpSqr(x32, x31);
  fpMul(x32, x32, a);
  t = x31;
  sqrN(t, 1);
  for (int i = 0; i < 4; ++i) {
    sqrN(t, 32);
    fpMul(t, t, x32);
  }
  sqrN(t, 32);
  sqrN(t, 32);
  fpMul(t, t, x32);
  sqrN(t, 30);
  fpMul(t, t, x30);
  sqrN(t, 2);
  fpMul(r, t, a);
}

void reduceOnce(U256& r, const U256& a, const MontModulus& mod) { finalSub(r, a, 0, mod.m); }

uint64_t u256IsZero(const U256& a) { return ctIsZeroMask(a.w[0] | a.w[1] | a.w[2] | a.w[3]); }

uint64_t u256Eq(const U256& a, const U256& b) {
  return ctIsZeroMask((a.w[0] ^ b.w[0]) | (a.w[1] ^ b.w[1]) | (a.w[2] ^ b.w[2]) | (a.w[3] ^ b.w[3]));
}

uint64_t u256Less(const U256& a, const U256& b) {
  U256 t;
  return 0 - sub4(t, a, b);
}

void u256Select(U256& r, const U256& a, uint64_t mask) {
  for (int i = 0; i < 4; ++i) r.w[i] = (a.w[i] & mask) | (r.w[i] & ~mask);
}

void u256FromBytes(U256& r, const uint8_t in[32]) {
  for (int i = 0; i < 4; ++i) {
    uint64_t v = 0;
    for (int j = 0; j < 8; ++j) v = (v << 8) | in[8 * (3 - i) + j];
    r.w[i] = v;
  }
}

void u256ToBytes(uint8_t out[32], const U256& a) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 8; ++j) out[8 * (3 - i) + j] = uint8_t(a.w[i] >> (56 - 8 * j));
}

}  // namespace sigvale::sm
