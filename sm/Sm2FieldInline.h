#pragma once
// Inline bodies of the hot Sm2Field.h operations: fully unrolled, carries through the processor's
// add-with-carry (x86-64 intrinsics, portable 128-bit arithmetic elsewhere). Included by
// Sm2Field.h only.
#if defined(__x86_64__)
#include <x86intrin.h>
#endif

namespace sigvale::sm::field_detail {

using u128 = unsigned __int128;

#define SM_INLINE inline __attribute__((always_inline))

SM_INLINE uint8_t adc(uint8_t c, uint64_t a, uint64_t b, uint64_t& out) {
#if defined(__x86_64__)
  unsigned long long o;
  c = _addcarry_u64(c, a, b, &o);
  out = o;
  return c;
#else
  const u128 s = u128(a) + b + c;
  out = uint64_t(s);
  return uint8_t(s >> 64);
#endif
}

SM_INLINE uint8_t sbb(uint8_t c, uint64_t a, uint64_t b, uint64_t& out) {
#if defined(__x86_64__)
  unsigned long long o;
  c = _subborrow_u64(c, a, b, &o);
  out = o;
  return c;
#else
  const u128 d = u128(a) - b - c;
  out = uint64_t(d);
  return uint8_t(d >> 127);
#endif
}

// Montgomery reduction of a 512-bit t modulo the SM2 prime: with p = 2^256 - 2^224 - 2^96 +
// 2^64 - 1 the factor q of each step is the low limb itself, and q·p is shifts and additions.
SM_INLINE void fpReduce(U256& r, uint64_t* t);

// (hi:t) mod m for a value below 2m, without branches.
SM_INLINE void finalSub(U256& r, uint64_t t0, uint64_t t1, uint64_t t2, uint64_t t3, uint64_t hi,
                        const U256& m) {
  uint64_t s0, s1, s2, s3, h;
  uint8_t b = sbb(0, t0, m.w[0], s0);
  b = sbb(b, t1, m.w[1], s1);
  b = sbb(b, t2, m.w[2], s2);
  b = sbb(b, t3, m.w[3], s3);
  b = sbb(b, hi, 0, h);
  // borrow out: (hi:t) < m, keep t
  const uint64_t keep = 0 - uint64_t(b);
  r.w[0] = (t0 & keep) | (s0 & ~keep);
  r.w[1] = (t1 & keep) | (s1 & ~keep);
  r.w[2] = (t2 & keep) | (s2 & ~keep);
  r.w[3] = (t3 & keep) | (s3 & ~keep);
}

// One step: q = t0, (t + q·p) / 2^64 adds V = q·(2^192 - 2^160 - 2^32 + 1) one limb up (t0 - q
// is 0), carrying into the limbs above.
SM_INLINE uint8_t fpReduceStep(uint64_t q, uint64_t& t1, uint64_t& t2, uint64_t& t3, uint64_t& t4) {
  uint64_t v0, v1, v2, v3;
  uint8_t b = sbb(0, q, q << 32, v0);
  b = sbb(b, 0, q >> 32, v1);
  b = sbb(b, 0, q << 32, v2);
  sbb(b, q, q >> 32, v3);
  uint8_t c = adc(0, t1, v0, t1);
  c = adc(c, t2, v1, t2);
  c = adc(c, t3, v2, t3);
  return adc(c, t4, v3, t4);
}

SM_INLINE void fpReduce(U256& r, uint64_t* t) {
  uint64_t t0 = t[0], t1 = t[1], t2 = t[2], t3 = t[3], t4 = t[4], t5 = t[5], t6 = t[6], t7 = t[7];
  uint8_t c = fpReduceStep(t0, t1, t2, t3, t4);
  c = adc(c, t5, 0, t5);
  c = adc(c, t6, 0, t6);
  uint64_t top = adc(c, t7, 0, t7);
  c = fpReduceStep(t1, t2, t3, t4, t5);
  c = adc(c, t6, 0, t6);
  c = adc(c, t7, 0, t7);
  top += c;
  c = fpReduceStep(t2, t3, t4, t5, t6);
  c = adc(c, t7, 0, t7);
  top += c;
  top += fpReduceStep(t3, t4, t5, t6, t7);
  finalSub(r, t4, t5, t6, t7, top, kSm2PMod.m);
}

}  // namespace sigvale::sm::field_detail

namespace sigvale::sm {

inline void montMul(U256& r, const U256& a, const U256& b, const MontModulus& mod) {
  using namespace field_detail;
  const uint64_t* m = mod.m.w;
  const uint64_t n0 = mod.n0;
  // Interleaved rows: t = (t + a·b[i] + q·m) / 2^64 with q making the low limb vanish.
  uint64_t t0 = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0, t5;
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    uint64_t c;
    // t += a·b[i]
    u128 p = u128(a.w[0]) * b.w[i] + t0;
    t0 = uint64_t(p);
    p = u128(a.w[1]) * b.w[i] + t1 + uint64_t(p >> 64);
    t1 = uint64_t(p);
    p = u128(a.w[2]) * b.w[i] + t2 + uint64_t(p >> 64);
    t2 = uint64_t(p);
    p = u128(a.w[3]) * b.w[i] + t3 + uint64_t(p >> 64);
    t3 = uint64_t(p);
    uint8_t cf = adc(0, t4, uint64_t(p >> 64), t4);
    t5 = cf;
    // t = (t + q·m) / 2^64
    const uint64_t q = t0 * n0;
    p = u128(q) * m[0] + t0;
    p = u128(q) * m[1] + t1 + uint64_t(p >> 64);
    t0 = uint64_t(p);
    p = u128(q) * m[2] + t2 + uint64_t(p >> 64);
    t1 = uint64_t(p);
    p = u128(q) * m[3] + t3 + uint64_t(p >> 64);
    t2 = uint64_t(p);
    cf = adc(0, t4, uint64_t(p >> 64), c);
    t3 = c;
    t4 = t5 + cf;
  }
  field_detail::finalSub(r, t0, t1, t2, t3, t4, mod.m);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Reduction of the product in t0..t7 (Montgomery with q = the low limb, as fpReduce) and the final
// subtraction; the result lands in t4..t7. Uses rax, rdx, c and the a and b registers as scratch.
// SM_RED is one step with q = tq: it adds q·(2^192 - 2^160 - 2^32 + 1) from limb q+1 up, the carry
// running into the limbs above and the top word; tq is free afterwards.
#define SM_RED(tq, u1, u2, u3, u4, tail)                                             \
  "movq %" #tq ", %%rax\n\t shlq $32, %%rax\n\t movq %" #tq ", %%rdx\n\t shrq $32, %%rdx\n\t" \
  "movq %" #tq ", %[c]\n\t subq %%rax, %[c]\n\t movq $0, %[b]\n\t sbbq %%rdx, %[b]\n\t"      \
  "movq $0, %[a]\n\t sbbq %%rax, %[a]\n\t sbbq %%rdx, %" #tq "\n\t"                        \
  "addq %[c], %" #u1 "\n\t adcq %[b], %" #u2 "\n\t adcq %[a], %" #u3 "\n\t adcq %" #tq ", %" #u4 "\n\t" tail
#define SM_FP_REDUCE \
  SM_RED([t0], [t1], [t2], [t3], [t4], \
  "movq $0, %[t0]\n\t adcq $0, %[t5]\n\t adcq $0, %[t6]\n\t adcq $0, %[t7]\n\t adcq $0, %[t0]\n\t") \
  SM_RED([t1], [t2], [t3], [t4], [t5], "adcq $0, %[t6]\n\t adcq $0, %[t7]\n\t adcq $0, %[t0]\n\t") \
  SM_RED([t2], [t3], [t4], [t5], [t6], "adcq $0, %[t7]\n\t adcq $0, %[t0]\n\t") \
  SM_RED([t3], [t4], [t5], [t6], [t7], "adcq $0, %[t0]\n\t") \
  "movabsq $0xFFFFFFFF00000000, %%rax\n\t movabsq $0xFFFFFFFEFFFFFFFF, %%rdx\n\t" \
  "movq %[t4], %[t1]\n\t subq $-1, %[t1]\n\t movq %[t5], %[t2]\n\t sbbq %%rax, %[t2]\n\t" \
  "movq %[t6], %[t3]\n\t sbbq $-1, %[t3]\n\t movq %[t7], %[c]\n\t sbbq %%rdx, %[c]\n\t" \
  "sbbq $0, %[t0]\n\t" \
  "cmovncq %[t1], %[t4]\n\t cmovncq %[t2], %[t5]\n\t cmovncq %[t3], %[t6]\n\t cmovncq %[c], %[t7]\n\t"

// x86-64 form: product and special-form reduction in registers, carries kept in the flags
// (compilers spill and rematerialise them from the intrinsics). Baseline instructions only
// (mul/adc/cmov), so no run-time dispatch is needed; the final subtraction selects by cmov.
inline void fpMul(U256& r, const U256& a, const U256& b) {
  uint64_t t0, t1, t2, t3, t4, t5, t6, t7, c;
  const uint64_t* pa = a.w;
  const uint64_t* pb = b.w;
#define SM_ROW(i, ti, ti1, ti2, ti3, ti4)                                           \
  "movq 0(%[a]), %%rax\n\t mulq " #i "(%[b])\n\t addq %%rax, %" #ti "\n\t adcq $0, %%rdx\n\t" \
  "movq %%rdx, %[c]\n\t"                                                          \
  "movq 8(%[a]), %%rax\n\t mulq " #i "(%[b])\n\t addq %[c], %%rax\n\t adcq $0, %%rdx\n\t"   \
  "addq %%rax, %" #ti1 "\n\t adcq $0, %%rdx\n\t movq %%rdx, %[c]\n\t"                  \
  "movq 16(%[a]), %%rax\n\t mulq " #i "(%[b])\n\t addq %[c], %%rax\n\t adcq $0, %%rdx\n\t"  \
  "addq %%rax, %" #ti2 "\n\t adcq $0, %%rdx\n\t movq %%rdx, %[c]\n\t"                  \
  "movq 24(%[a]), %%rax\n\t mulq " #i "(%[b])\n\t addq %[c], %%rax\n\t adcq $0, %%rdx\n\t"  \
  "addq %%rax, %" #ti3 "\n\t adcq $0, %%rdx\n\t movq %%rdx, %" #ti4 "\n\t"
  __asm__(
      // row 0
      "movq 0(%[a]), %%rax\n\t mulq 0(%[b])\n\t movq %%rax, %[t0]\n\t movq %%rdx, %[t1]\n\t"
      "movq 8(%[a]), %%rax\n\t mulq 0(%[b])\n\t addq %%rax, %[t1]\n\t adcq $0, %%rdx\n\t movq %%rdx, %[t2]\n\t"
      "movq 16(%[a]), %%rax\n\t mulq 0(%[b])\n\t addq %%rax, %[t2]\n\t adcq $0, %%rdx\n\t movq %%rdx, %[t3]\n\t"
      "movq 24(%[a]), %%rax\n\t mulq 0(%[b])\n\t addq %%rax, %[t3]\n\t adcq $0, %%rdx\n\t movq %%rdx, %[t4]\n\t"
      SM_ROW(8, [t1], [t2], [t3], [t4], [t5])
      SM_ROW(16, [t2], [t3], [t4], [t5], [t6])
      SM_ROW(24, [t3], [t4], [t5], [t6], [t7])
      SM_FP_REDUCE
      : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [t4] "=&r"(t4), [t5] "=&r"(t5),
        [t6] "=&r"(t6), [t7] "=&r"(t7), [c] "=&r"(c), [a] "+r"(pa), [b] "+r"(pb)
      :
      : "rax", "rdx", "cc", "memory");
#undef SM_ROW
  r.w[0] = t4;
  r.w[1] = t5;
  r.w[2] = t6;
  r.w[3] = t7;
}

// Squaring: the six cross products once, doubled, then the four squares on the diagonal.
inline void fpSqr(U256& r, const U256& a) {
  uint64_t t0, t1, t2, t3, t4, t5, t6, t7, c, scratch;
  const uint64_t* pa = a.w;
  __asm__(
      "movq 0(%[a]), %%rax\n\t mulq 8(%[a])\n\t movq %%rax, %[t1]\n\t movq %%rdx, %[t2]\n\t"
      "movq 0(%[a]), %%rax\n\t mulq 16(%[a])\n\t addq %%rax, %[t2]\n\t adcq $0, %%rdx\n\t movq %%rdx, %[t3]\n\t"
      "movq 0(%[a]), %%rax\n\t mulq 24(%[a])\n\t addq %%rax, %[t3]\n\t adcq $0, %%rdx\n\t movq %%rdx, %[t4]\n\t"
      "movq 8(%[a]), %%rax\n\t mulq 16(%[a])\n\t addq %%rax, %[t3]\n\t adcq $0, %%rdx\n\t movq %%rdx, %[c]\n\t"
      "movq 8(%[a]), %%rax\n\t mulq 24(%[a])\n\t addq %[c], %%rax\n\t adcq $0, %%rdx\n\t"
      "addq %%rax, %[t4]\n\t adcq $0, %%rdx\n\t movq %%rdx, %[t5]\n\t"
      "movq 16(%[a]), %%rax\n\t mulq 24(%[a])\n\t addq %%rax, %[t5]\n\t adcq $0, %%rdx\n\t movq %%rdx, %[t6]\n\t"
      // doubled
      "movq $0, %[t7]\n\t addq %[t1], %[t1]\n\t adcq %[t2], %[t2]\n\t adcq %[t3], %[t3]\n\t"
      "adcq %[t4], %[t4]\n\t adcq %[t5], %[t5]\n\t adcq %[t6], %[t6]\n\t adcq $0, %[t7]\n\t"
      // the squares, the carry between them kept in c (mul clobbers the flags)
      "movq 0(%[a]), %%rax\n\t mulq %%rax\n\t movq %%rax, %[t0]\n\t addq %%rdx, %[t1]\n\t"
      "movq $0, %[c]\n\t adcq $0, %[c]\n\t"
      "movq 8(%[a]), %%rax\n\t mulq %%rax\n\t addq %[c], %%rax\n\t adcq $0, %%rdx\n\t"
      "addq %%rax, %[t2]\n\t adcq %%rdx, %[t3]\n\t movq $0, %[c]\n\t adcq $0, %[c]\n\t"
      "movq 16(%[a]), %%rax\n\t mulq %%rax\n\t addq %[c], %%rax\n\t adcq $0, %%rdx\n\t"
      "addq %%rax, %[t4]\n\t adcq %%rdx, %[t5]\n\t movq $0, %[c]\n\t adcq $0, %[c]\n\t"
      "movq 24(%[a]), %%rax\n\t mulq %%rax\n\t addq %[c], %%rax\n\t adcq $0, %%rdx\n\t"
      "addq %%rax, %[t6]\n\t adcq %%rdx, %[t7]\n\t"
      SM_FP_REDUCE
      : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [t4] "=&r"(t4), [t5] "=&r"(t5),
        [t6] "=&r"(t6), [t7] "=&r"(t7), [c] "=&r"(c), [a] "+r"(pa), [b] "=&r"(scratch)
      :
      : "rax", "rdx", "cc", "memory");
  r.w[0] = t4;
  r.w[1] = t5;
  r.w[2] = t6;
  r.w[3] = t7;
}

#undef SM_FP_REDUCE
#undef SM_RED

inline void fpAdd(U256& r, const U256& a, const U256& b) {
  uint64_t t0, t1, t2, t3, s0, s1, s2, s3, top;
  __asm__(
      "movq 0(%[a]), %[t0]\n\t movq 8(%[a]), %[t1]\n\t movq 16(%[a]), %[t2]\n\t movq 24(%[a]), %[t3]\n\t"
      "addq 0(%[b]), %[t0]\n\t adcq 8(%[b]), %[t1]\n\t adcq 16(%[b]), %[t2]\n\t adcq 24(%[b]), %[t3]\n\t"
      "movq $0, %[top]\n\t adcq $0, %[top]\n\t"
      // minus p; the difference unless it borrowed
      "movq %[t0], %[s0]\n\t subq $-1, %[s0]\n\t movq %[t1], %[s1]\n\t sbbq %[p1], %[s1]\n\t"
      "movq %[t2], %[s2]\n\t sbbq $-1, %[s2]\n\t movq %[t3], %[s3]\n\t sbbq %[p3], %[s3]\n\t"
      "sbbq $0, %[top]\n\t"
      "cmovncq %[s0], %[t0]\n\t cmovncq %[s1], %[t1]\n\t cmovncq %[s2], %[t2]\n\t cmovncq %[s3], %[t3]\n\t"
      : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [s0] "=&r"(s0), [s1] "=&r"(s1),
        [s2] "=&r"(s2), [s3] "=&r"(s3), [top] "=&r"(top)
      : [a] "r"(a.w), [b] "r"(b.w), [p1] "m"(kSm2PMod.m.w[1]), [p3] "m"(kSm2PMod.m.w[3])
      : "cc", "memory");
  r.w[0] = t0;
  r.w[1] = t1;
  r.w[2] = t2;
  r.w[3] = t3;
}

inline void fpSub(U256& r, const U256& a, const U256& b) {
  uint64_t t0, t1, t2, t3, m, x, y;
  __asm__(
      "movq 0(%[a]), %[t0]\n\t movq 8(%[a]), %[t1]\n\t movq 16(%[a]), %[t2]\n\t movq 24(%[a]), %[t3]\n\t"
      "subq 0(%[b]), %[t0]\n\t sbbq 8(%[b]), %[t1]\n\t sbbq 16(%[b]), %[t2]\n\t sbbq 24(%[b]), %[t3]\n\t"
      // p added back under the borrow's mask (limbs 0 and 2 of p are all ones)
      "sbbq %[m], %[m]\n\t movq %[m], %[x]\n\t andq %[p1], %[x]\n\t movq %[m], %[y]\n\t andq %[p3], %[y]\n\t"
      "addq %[m], %[t0]\n\t adcq %[x], %[t1]\n\t adcq %[m], %[t2]\n\t adcq %[y], %[t3]\n\t"
      : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [m] "=&r"(m), [x] "=&r"(x),
        [y] "=&r"(y)
      : [a] "r"(a.w), [b] "r"(b.w), [p1] "m"(kSm2PMod.m.w[1]), [p3] "m"(kSm2PMod.m.w[3])
      : "cc", "memory");
  r.w[0] = t0;
  r.w[1] = t1;
  r.w[2] = t2;
  r.w[3] = t3;
}

#else

inline void fpMul(U256& r, const U256& a, const U256& b) {
  using namespace field_detail;
  // T = a·b, 512 bits, row by row
  uint64_t t[8];
  const uint64_t a0 = a.w[0], a1 = a.w[1], a2 = a.w[2], a3 = a.w[3];
  u128 p = u128(a0) * b.w[0];
  t[0] = uint64_t(p);
  p = u128(a1) * b.w[0] + uint64_t(p >> 64);
  t[1] = uint64_t(p);
  p = u128(a2) * b.w[0] + uint64_t(p >> 64);
  t[2] = uint64_t(p);
  p = u128(a3) * b.w[0] + uint64_t(p >> 64);
  t[3] = uint64_t(p);
  t[4] = uint64_t(p >> 64);
#define SM_FP_ROW(i)                                            \
  p = u128(a0) * b.w[i] + t[i];                                 \
  t[i] = uint64_t(p);                                           \
  p = u128(a1) * b.w[i] + t[i + 1] + uint64_t(p >> 64);         \
  t[i + 1] = uint64_t(p);                                       \
  p = u128(a2) * b.w[i] + t[i + 2] + uint64_t(p >> 64);         \
  t[i + 2] = uint64_t(p);                                       \
  p = u128(a3) * b.w[i] + t[i + 3] + uint64_t(p >> 64);         \
  t[i + 3] = uint64_t(p);                                       \
  t[i + 4] = uint64_t(p >> 64);
  SM_FP_ROW(1)
  SM_FP_ROW(2)
  SM_FP_ROW(3)
#undef SM_FP_ROW
  fpReduce(r, t);
}

inline void fpSqr(U256& r, const U256& a) {
  using namespace field_detail;
  // Cross products once, doubled, then the squares on the diagonal.
  uint64_t t[8];
  u128 p = u128(a.w[0]) * a.w[1];
  t[1] = uint64_t(p);
  p = u128(a.w[0]) * a.w[2] + uint64_t(p >> 64);
  t[2] = uint64_t(p);
  p = u128(a.w[0]) * a.w[3] + uint64_t(p >> 64);
  t[3] = uint64_t(p);
  t[4] = uint64_t(p >> 64);
  p = u128(a.w[1]) * a.w[2] + t[3];
  t[3] = uint64_t(p);
  p = u128(a.w[1]) * a.w[3] + t[4] + uint64_t(p >> 64);
  t[4] = uint64_t(p);
  t[5] = uint64_t(p >> 64);
  p = u128(a.w[2]) * a.w[3] + t[5];
  t[5] = uint64_t(p);
  t[6] = uint64_t(p >> 64);
  t[7] = t[6] >> 63;
  t[6] = (t[6] << 1) | (t[5] >> 63);
  t[5] = (t[5] << 1) | (t[4] >> 63);
  t[4] = (t[4] << 1) | (t[3] >> 63);
  t[3] = (t[3] << 1) | (t[2] >> 63);
  t[2] = (t[2] << 1) | (t[1] >> 63);
  t[1] = t[1] << 1;
  u128 s0 = u128(a.w[0]) * a.w[0], s1 = u128(a.w[1]) * a.w[1], s2 = u128(a.w[2]) * a.w[2],
       s3 = u128(a.w[3]) * a.w[3];
  t[0] = uint64_t(s0);
  uint8_t c = adc(0, t[1], uint64_t(s0 >> 64), t[1]);
  c = adc(c, t[2], uint64_t(s1), t[2]);
  c = adc(c, t[3], uint64_t(s1 >> 64), t[3]);
  c = adc(c, t[4], uint64_t(s2), t[4]);
  c = adc(c, t[5], uint64_t(s2 >> 64), t[5]);
  c = adc(c, t[6], uint64_t(s3), t[6]);
  adc(c, t[7], uint64_t(s3 >> 64), t[7]);
  fpReduce(r, t);
}

inline void fpAdd(U256& r, const U256& a, const U256& b) { modAdd(r, a, b, kSm2PMod); }
inline void fpSub(U256& r, const U256& a, const U256& b) { modSub(r, a, b, kSm2PMod); }

#endif

inline void modAdd(U256& r, const U256& a, const U256& b, const MontModulus& mod) {
  using namespace field_detail;
  uint64_t t0, t1, t2, t3;
  uint8_t c = adc(0, a.w[0], b.w[0], t0);
  c = adc(c, a.w[1], b.w[1], t1);
  c = adc(c, a.w[2], b.w[2], t2);
  c = adc(c, a.w[3], b.w[3], t3);
  finalSub(r, t0, t1, t2, t3, c, mod.m);
}

inline void modSub(U256& r, const U256& a, const U256& b, const MontModulus& mod) {
  using namespace field_detail;
  uint64_t t0, t1, t2, t3;
  uint8_t c = sbb(0, a.w[0], b.w[0], t0);
  c = sbb(c, a.w[1], b.w[1], t1);
  c = sbb(c, a.w[2], b.w[2], t2);
  c = sbb(c, a.w[3], b.w[3], t3);
  // add m back when a < b
  const uint64_t mask = 0 - uint64_t(c);
  c = adc(0, t0, mod.m.w[0] & mask, r.w[0]);
  c = adc(c, t1, mod.m.w[1] & mask, r.w[1]);
  c = adc(c, t2, mod.m.w[2] & mask, r.w[2]);
  adc(c, t3, mod.m.w[3] & mask, r.w[3]);
}

#undef SM_INLINE

}  // namespace sigvale::sm
