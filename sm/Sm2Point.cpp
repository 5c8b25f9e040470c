#include "sm/Sm2Point.h"

#include <vector>

#include "sm/Sm2Jacobian.h"
#include "sm/SmCt.h"

namespace sigvale::sm {
namespace {

constexpr const MontModulus& kP = kSm2PMod;

inline void mul(U256& r, const U256& a, const U256& b) { fpMul(r, a, b); }
inline void sqr(U256& r, const U256& a) { fpSqr(r, a); }
inline void add(U256& r, const U256& a, const U256& b) { fpAdd(r, a, b); }
inline void sub(U256& r, const U256& a, const U256& b) { fpSub(r, a, b); }

// GM/T 0003 part 5: b and the base point G, in Montgomery form (times 2^256 mod p).
constexpr U256 kB = {{0x90D230632BC0DD42ull, 0x71CF379AE9B537ABull, 0x527981505EA51C3Cull, 0x240FE188BA20E2C8ull}};
constexpr Sm2Ap kG = {{{0x61328990F418029Eull, 0x3E7981EDDCA6C050ull, 0xD6A1ED99AC24C3C3ull, 0x91167A5EE1C13B05ull}},
                      {{0xC1354E593C2D0DDDull, 0xC1F5E5788D3295FAull, 0x8D4CFB066E2A48F8ull, 0x63CD65D481D735BDull}}};

constexpr int kBoothWindows = 52;  // 5-bit signed digits of a 256-bit scalar
constexpr int kTableSize = 16;     // multiples 1..16 of each window's base

// Signed digit i of k (Booth recoding, 5-bit windows): k = sum of (-1)^neg · mag · 32^i with mag
// in [0, 16]. The bits come from the public position i; the digit itself without branches.
inline void boothDigit(const U256& k, int i, uint64_t& mag, uint64_t& negMask) {
  const uint64_t w[5] = {k.w[0], k.w[1], k.w[2], k.w[3], 0};
  // bits 5i - 1 .. 5i + 4 (bit -1 is 0)
  uint64_t in;
  if (i == 0) {
    in = (w[0] << 1) & 0x3F;
  } else {
    const int pos = 5 * i - 1, word = pos / 64, shift = pos % 64;
    in = w[word] >> shift;
    if (shift > 58) in |= w[word + 1] << (64 - shift);
    in &= 0x3F;
  }
  const uint64_t s = ~((in >> 5) - 1);  // all ones when the top bit is set
  uint64_t d = (uint64_t(63) - in) & s;
  d |= in & ~s;
  mag = (d >> 1) + (d & 1);
  negMask = 0 - (s & 1);
}

// acc = acc + sel from the short addition's `sum`, by selection: sel itself while acc is at
// infinity, acc unchanged for a zero digit.
void acceptSum(Sm2Jac& acc, Sm2Jac sum, const Sm2Jac& sel, uint64_t mag) {
  const uint64_t accInf = u256IsZero(acc.z), keep = ctIsZeroMask(mag);
  u256Select(sum.x, sel.x, accInf);
  u256Select(sum.y, sel.y, accInf);
  u256Select(sum.z, sel.z, accInf);
  u256Select(acc.x, sum.x, ~keep);
  u256Select(acc.y, sum.y, ~keep);
  u256Select(acc.z, sum.z, ~keep);
}

// Affine form of many points with one inversion (Montgomery's trick); none may be at infinity.
void batchToAffine(Sm2Ap* out, const Sm2Jp* in, size_t n) {
  std::vector<U256> prefix(n);
  U256 acc = kP.one;
  for (size_t i = 0; i < n; ++i) {
    prefix[i] = acc;
    mul(acc, acc, in[i].z);
  }
  fpInv(acc, acc);
  for (size_t i = n; i-- > 0;) {
    U256 zinv;
    mul(zinv, acc, prefix[i]);
    mul(acc, acc, in[i].z);
    mul(out[i].x, in[i].x, zinv);
    mul(out[i].y, in[i].y, zinv);
  }
}

// table[i][j] = (j + 1)·32^i·G, built once per process.
struct BaseTable {
  Sm2Ap t[kBoothWindows][kTableSize];
  BaseTable() {
    std::vector<Sm2Jp> all(kBoothWindows * kTableSize);
    Sm2Jp base = sm2FromAffine(kG);
    for (int i = 0; i < kBoothWindows; ++i) {
      Sm2Jp* row = &all[i * kTableSize];
      row[0] = base;
      for (int j = 1; j < kTableSize; ++j) sm2Add(row[j], row[j - 1], base);
      for (int s = 0; s < 5; ++s) sm2Double(base, base);
    }
    batchToAffine(&t[0][0], all.data(), all.size());
  }
};

const BaseTable& baseTable() {
  static const BaseTable table;
  return table;
}

// The common second half of the complete additions (Renes-Costello-Batina, algorithms 4 and 5,
// a = -3), from t0 = X1·X2, t1 = Y1·Y2, t2 = Z1·Z2, t3 = X1·Y2 + X2·Y1, t4 = Y1·Z2 + Y2·Z1 and
// y3 = X1·Z2 + X2·Z1.
void addTail(Sm2Jp& r, U256 t0, U256 t1, U256 t2, const U256& t3, const U256& t4, U256 y3) {
  U256 x3, z3;
  mul(z3, kB, t2);
  sub(x3, y3, z3);
  add(z3, x3, x3);
  add(x3, x3, z3);
  sub(z3, t1, x3);
  add(x3, t1, x3);
  mul(y3, kB, y3);
  add(t1, t2, t2);
  add(t2, t1, t2);
  sub(y3, y3, t2);
  sub(y3, y3, t0);
  add(t1, y3, y3);
  add(y3, t1, y3);
  add(t1, t0, t0);
  add(t0, t1, t0);
  sub(t0, t0, t2);
  mul(t1, t4, y3);
  mul(t2, t0, y3);
  mul(y3, x3, z3);
  add(y3, y3, t2);
  mul(x3, x3, t3);
  sub(x3, x3, t1);
  mul(z3, z3, t4);
  mul(t1, t3, t0);
  add(z3, z3, t1);
  r.x = x3;
  r.y = y3;
  r.z = z3;
}

}  // namespace

Sm2Jp sm2Infinity() { return Sm2Jp{U256{}, kP.one, U256{}}; }

Sm2Jp sm2FromAffine(const Sm2Ap& a) { return Sm2Jp{a.x, a.y, kP.one}; }

uint64_t sm2IsInfinity(const Sm2Jp& p) { return u256IsZero(p.z); }

void sm2Add(Sm2Jp& r, const Sm2Jp& p, const Sm2Jp& q) {
  U256 t0, t1, t2, t3, t4, x3, y3;
  mul(t0, p.x, q.x);
  mul(t1, p.y, q.y);
  mul(t2, p.z, q.z);
  add(t3, p.x, p.y);
  add(t4, q.x, q.y);
  mul(t3, t3, t4);
  add(t4, t0, t1);
  sub(t3, t3, t4);
  add(t4, p.y, p.z);
  add(x3, q.y, q.z);
  mul(t4, t4, x3);
  add(x3, t1, t2);
  sub(t4, t4, x3);
  add(x3, p.x, p.z);
  add(y3, q.x, q.z);
  mul(x3, x3, y3);
  add(y3, t0, t2);
  sub(y3, x3, y3);
  addTail(r, t0, t1, t2, t3, t4, y3);
}

void sm2AddAffine(Sm2Jp& r, const Sm2Jp& p, const Sm2Ap& q) {
  U256 t0, t1, t3, t4, y3;
  mul(t0, p.x, q.x);
  mul(t1, p.y, q.y);
  add(t3, q.x, q.y);
  add(t4, p.x, p.y);
  mul(t3, t3, t4);
  add(t4, t0, t1);
  sub(t3, t3, t4);
  mul(t4, q.y, p.z);
  add(t4, t4, p.y);
  mul(y3, q.x, p.z);
  add(y3, y3, p.x);
  addTail(r, t0, t1, p.z, t3, t4, y3);
}

// Algorithm 6 (doubling, a = -3).
void sm2Double(Sm2Jp& r, const Sm2Jp& p) {
  U256 t0, t1, t2, t3, x3, y3, z3;
  sqr(t0, p.x);
  sqr(t1, p.y);
  sqr(t2, p.z);
  mul(t3, p.x, p.y);
  add(t3, t3, t3);
  mul(z3, p.x, p.z);
  add(z3, z3, z3);
  mul(y3, kB, t2);
  sub(y3, y3, z3);
  add(x3, y3, y3);
  add(y3, x3, y3);
  sub(x3, t1, y3);
  add(y3, t1, y3);
  mul(y3, x3, y3);
  mul(x3, x3, t3);
  add(t3, t2, t2);
  add(t2, t2, t3);
  mul(z3, kB, z3);
  sub(z3, z3, t2);
  sub(z3, z3, t0);
  add(t3, z3, z3);
  add(z3, z3, t3);
  add(t3, t0, t0);
  add(t0, t3, t0);
  sub(t0, t0, t2);
  mul(t0, t0, z3);
  add(y3, y3, t0);
  mul(t0, p.y, p.z);
  add(t0, t0, t0);
  mul(z3, t0, z3);
  sub(x3, x3, z3);
  mul(z3, t0, t1);
  add(z3, z3, z3);
  add(z3, z3, z3);
  r.x = x3;
  r.y = y3;
  r.z = z3;
}

void sm2ToAffine(Sm2Ap& r, const Sm2Jp& p) {
  U256 zinv;
  fpInv(zinv, p.z);
  mul(r.x, p.x, zinv);
  mul(r.y, p.y, zinv);
}

bool sm2PointFromBytes(Sm2Ap& r, const uint8_t xy[64]) {
  U256 x, y;
  u256FromBytes(x, xy);
  u256FromBytes(y, xy + 32);
  if (!u256Less(x, kP.m) || !u256Less(y, kP.m)) return false;
  toMont(r.x, x, kP);
  toMont(r.y, y, kP);
  // y^2 = x^3 - 3x + b
  U256 lhs, rhs, t;
  sqr(lhs, r.y);
  sqr(rhs, r.x);
  mul(rhs, rhs, r.x);
  add(t, r.x, r.x);
  add(t, t, r.x);
  sub(rhs, rhs, t);
  add(rhs, rhs, kB);
  return u256Eq(lhs, rhs) != 0;
}

void sm2PointToBytes(uint8_t xy[64], const Sm2Ap& a) {
  U256 x, y;
  fromMont(x, a.x, kP);
  fromMont(y, a.y, kP);
  u256ToBytes(xy, x);
  u256ToBytes(xy + 32, y);
}

void sm2MulBase(Sm2Jp& r, const U256& scalar) {
  const BaseTable& tab = baseTable();
  // Below n, no partial sum can meet the table point it is added to (or its negative): the
  // short Jacobian addition serves, with infinity (a zero digit, an empty sum) by selection.
  U256 k;
  reduceOnce(k, scalar, sm2N());
  Sm2Jac acc = sm2JacInfinity(), sum;
  for (int i = 0; i < kBoothWindows; ++i) {
    uint64_t mag, neg;
    boothDigit(k, i, mag, neg);
    // Read every entry of the window's table; keep the one the digit names.
    Sm2Ap sel = tab.t[i][0];
    for (int j = 1; j < kTableSize; ++j) {
      const uint64_t m = ctEqMask(mag, uint64_t(j + 1));
      u256Select(sel.x, tab.t[i][j].x, m);
      u256Select(sel.y, tab.t[i][j].y, m);
    }
    U256 negY;
    modSub(negY, U256{}, sel.y, kP);
    u256Select(sel.y, negY, neg);
    sm2JacAddAffineDistinct(sum, acc, sel);
    acceptSum(acc, sum, Sm2Jac{sel.x, sel.y, kP.one}, mag);
  }
  r = sm2JacToProjective(acc);
}

void sm2MulPoint(Sm2Jp& r, const Sm2Ap& p, const U256& scalar) {
  // table[j] = j·P, j = 0..16, in Jacobian form; P has prime order n, so j·P differs from ±P for
  // 2 <= j <= 16 and the short additions serve.
  Sm2Jac table[17];
  table[0] = sm2JacInfinity();
  table[1] = Sm2Jac{p.x, p.y, kP.one};
  sm2JacDouble(table[2], table[1]);
  for (int j = 3; j < 17; ++j) sm2JacAddAffineDistinct(table[j], table[j - 1], p);
  U256 k;
  reduceOnce(k, scalar, sm2N());
  Sm2Jac acc = sm2JacInfinity();
  for (int i = kBoothWindows - 1; i >= 0; --i) {
    if (i != kBoothWindows - 1)
      for (int s = 0; s < 5; ++s) sm2JacDouble(acc, acc);
    uint64_t mag, neg;
    boothDigit(k, i, mag, neg);
    Sm2Jac sel = table[0];
    for (int j = 1; j < 17; ++j) {
      const uint64_t m = ctEqMask(mag, uint64_t(j));
      u256Select(sel.x, table[j].x, m);
      u256Select(sel.y, table[j].y, m);
      u256Select(sel.z, table[j].z, m);
    }
    U256 negY;
    modSub(negY, U256{}, sel.y, kP);
    u256Select(sel.y, negY, neg);
    if (i == 0) {
      // The last digit can meet the sum itself (k = 2d, or k = n - 2|d|): the complete formula.
      Sm2Jp sum = sm2JacToProjective(acc);
      sm2Add(sum, sum, sm2JacToProjective(sel));
      r = sum;
      return;
    }
    // Above the last window the sum is 32·m·P with 32·m < n/2 and the digit |d| <= 16: it meets
    // ±d·P only when both are zero. Infinity on either side is resolved by selection.
    Sm2Jac sum;
    sm2JacAddDistinct(sum, acc, sel);
    acceptSum(acc, sum, sel, mag);
  }
}

namespace {

// Width-5 non-adjacent form of a public scalar: digits odd in [-15, 15] or 0, least significant
// first; returns the number of digits.
int wnaf5(int8_t out[258], const U256& k) {
  uint64_t w[5] = {k.w[0], k.w[1], k.w[2], k.w[3], 0};
  int n = 0;
  while ((w[0] | w[1] | w[2] | w[3] | w[4]) != 0) {
    int d = 0;
    if (w[0] & 1) {
      d = int(w[0] & 31);
      if (d >= 16) d -= 32;
      if (d > 0) {
        w[0] -= uint64_t(d);  // the low five bits were d: no borrow
      } else {
        w[0] += uint64_t(-d);
        bool carry = w[0] < uint64_t(-d);
        for (int i = 1; i < 5 && carry; ++i) carry = ++w[i] == 0;
      }
    }
    out[n++] = int8_t(d);
    for (int i = 0; i < 4; ++i) w[i] = (w[i] >> 1) | (w[i + 1] << 63);
    w[4] >>= 1;
  }
  return n;
}

}  // namespace

namespace {

Sm2Jac mulBaseAddPublic(const U256& s, const Sm2Ap& p, const U256& t) {
  const BaseTable& tab = baseTable();
  // t·P by width-5 NAF over the odd multiples P, 3P, ..., 15P
  Sm2Jac odd[8], twice;
  odd[0] = Sm2Jac{p.x, p.y, kP.one};
  sm2JacDouble(twice, odd[0]);
  for (int j = 1; j < 8; ++j) sm2JacAddPublic(odd[j], odd[j - 1], twice);
  int8_t naf[258];
  const int len = wnaf5(naf, t);
  Sm2Jac acc = sm2JacInfinity();
  for (int i = len - 1; i >= 0; --i) {
    sm2JacDouble(acc, acc);
    if (naf[i] > 0) {
      sm2JacAddPublic(acc, acc, odd[naf[i] / 2]);
    } else if (naf[i] < 0) {
      Sm2Jac neg = odd[-naf[i] / 2];
      modSub(neg.y, U256{}, neg.y, kP);
      sm2JacAddPublic(acc, acc, neg);
    }
  }
  // s·G from the comb table: no doublings at all
  for (int i = 0; i < kBoothWindows; ++i) {
    uint64_t mag, neg;
    boothDigit(s, i, mag, neg);
    if (mag == 0) continue;
    Sm2Ap q = tab.t[i][mag - 1];
    if (neg) modSub(q.y, U256{}, q.y, kP);
    sm2JacAddAffinePublic(acc, acc, q);
  }
  return acc;
}

}  // namespace

void sm2MulBaseAddPublic(Sm2Jp& r, const U256& s, const Sm2Ap& p, const U256& t) {
  r = sm2JacToProjective(mulBaseAddPublic(s, p, t));
}

bool sm2MulBaseAddPublicXModN(const U256& s, const Sm2Ap& p, const U256& t, const U256& x) {
  const Sm2Jac q = mulBaseAddPublic(s, p, t);
  if (u256IsZero(q.z)) return false;
  // x1 = X/Z^2 lies in [0, p); x1 mod n = x means x1 = x or x1 = x + n (when below p): compare
  // X with x·Z^2, no inversion needed.
  U256 z2, xm, rhs;
  sqr(z2, q.z);
  toMont(xm, x, kP);
  mul(rhs, xm, z2);
  if (u256Eq(rhs, q.x)) return true;
  U256 xn;
  const MontModulus& n = sm2N();
  uint64_t carry = 0;
  for (int i = 0; i < 4; ++i) {
    const unsigned __int128 sum = (unsigned __int128)x.w[i] + n.m.w[i] + carry;
    xn.w[i] = uint64_t(sum);
    carry = uint64_t(sum >> 64);
  }
  if (carry != 0 || !u256Less(xn, kP.m)) return false;
  toMont(xm, xn, kP);
  mul(rhs, xm, z2);
  return u256Eq(rhs, q.x) != 0;
}

}  // namespace sigvale::sm
