/*
 * Runs SM4 blocks with SSSE3 and AES-NI on x86-64 under GCC or Clang; on other builds every entry
 * point is a stub that reports the unit unavailable and leaves its output untouched. Each round's
 * S-box is a nibble-table affine map, then AESENCLAST with a zero round key, then a second affine
 * map, and the linear map is built from byte shuffles and one shift pair. run handles eight blocks
 * per step as two interleaved groups, runFew pads one to four blocks through a stack buffer, and
 * sbox4 applies only the S-box to one word. Call sm4SimdAvailable before the others.
 */
#include "sm/Sm4Simd.h"

#include <cstring>

#include "sm/Sm4SboxAffine.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SIGVALE_SM4_SIMD 1
#include <immintrin.h>

#include "sm/Sm4Transpose.h"
#endif

namespace sigvale::sm {

#ifdef SIGVALE_SM4_SIMD
namespace {

// The target attribute allows AES-NI and SSSE3 intrinsics in these functions without building the
// whole file for those instructions, so they must run only after sm4SimdAvailable has returned
// true.
#define SM4_TARGET __attribute__((target("aes,ssse3")))

// One table per nibble: an affine map over GF(2) splits into a low-nibble part and a high-nibble
// part that combine by XOR, which affine() looks up with two PSHUFBs. The pre tables are applied
// before AESENCLAST and the post tables after it.
alignas(16) const uint8_t kPreLo[16] = SM4_PRE_LO;
alignas(16) const uint8_t kPreHi[16] = SM4_PRE_HI;
alignas(16) const uint8_t kPostLo[16] = SM4_POST_LO;
alignas(16) const uint8_t kPostHi[16] = SM4_POST_HI;
// AESENCLAST also applies ShiftRows; shuffling by its inverse first cancels it.
alignas(16) const uint8_t kInvShiftRows[16] = {0, 13, 10, 7, 4, 1, 14, 11, 8, 5, 2, 15, 12, 9, 6, 3};
// Byte shuffles within each 32-bit lane: big-endian load, and rotations by 8, 16 and 24 bits.
alignas(16) const uint8_t kBswap[16] = {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12};
// Rotation by 8 in a little-endian lane: word 0x11223344 is stored as 44 33 22 11, and picking
// bytes 3,0,1,2 gives 11 44 33 22, which is 0x22334411.
alignas(16) const uint8_t kRotl8[16] = {3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14};
alignas(16) const uint8_t kRotl16[16] = {2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13};
alignas(16) const uint8_t kRotl24[16] = {1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12};

// All shuffle masks and tables, loaded once per call so that every round takes them from
// registers; nib is 0x0F in each byte.
struct Consts {
  __m128i preLo, preHi, postLo, postHi, isr, bswap, r8, r16, r24, nib;
};

// An aligned load, which is why every table above is declared alignas(16).
SM4_TARGET inline __m128i ld(const uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }

SM4_TARGET inline __m128i affine(__m128i x, __m128i lo, __m128i hi, __m128i nib) {
  const __m128i l = _mm_and_si128(x, nib);
  // The 16-bit shift pulls bits from the neighbouring byte into each byte's top nibble; the mask
  // removes them and keeps each PSHUFB index below 16.
  const __m128i h = _mm_and_si128(_mm_srli_epi16(x, 4), nib);
  return _mm_xor_si128(_mm_shuffle_epi8(lo, l), _mm_shuffle_epi8(hi, h));
}

// T(x) = L(tau(x)) on four words.
SM4_TARGET inline __m128i roundT(__m128i x, const Consts& c) {
  x = affine(x, c.preLo, c.preHi, c.nib);
  // With a zero round key, AESENCLAST contributes nothing beyond the AES substitution on each byte
  // in place.
  x = _mm_aesenclast_si128(_mm_shuffle_epi8(x, c.isr), _mm_setzero_si128());
  const __m128i b = affine(x, c.postLo, c.postHi, c.nib);
  // L(b) = b ^ (b <<< 2) ^ (b <<< 10) ^ (b <<< 18) ^ (b <<< 24)
  const __m128i y = _mm_xor_si128(_mm_xor_si128(b, _mm_shuffle_epi8(b, c.r8)), _mm_shuffle_epi8(b, c.r16));
  // y = b ^ (b <<< 8) ^ (b <<< 16), so rotating y by 2 gives (b <<< 2) ^ (b <<< 10) ^ (b <<< 18),
  // and XORing in b and b <<< 24 completes L with a single shift pair.
  const __m128i y2 = _mm_or_si128(_mm_slli_epi32(y, 2), _mm_srli_epi32(y, 30));
  return _mm_xor_si128(_mm_xor_si128(b, y2), _mm_shuffle_epi8(b, c.r24));
}


// One round on both groups: X[k] ^= T(X[k+1] ^ X[k+2] ^ X[k+3] ^ rk). Written out so that the
// compiler keeps all eight state vectors in registers.
#define SM4_SIMD_ROUND(A0, A1, A2, A3, B0, B1, B2, B3, rkv)                                  \
  do {                                                                                     \
    const __m128i key_ = _mm_set1_epi32(int(rkv));                                         \
    const __m128i ta_ = _mm_xor_si128(_mm_xor_si128(A1, A2), _mm_xor_si128(A3, key_));     \
    const __m128i tb_ = _mm_xor_si128(_mm_xor_si128(B1, B2), _mm_xor_si128(B3, key_));     \
    A0 = _mm_xor_si128(A0, roundT(ta_, c));                                                \
    B0 = _mm_xor_si128(B0, roundT(tb_, c));                                                \
  } while (0)

// Single-group form for runFew. Both macros read a local named c, so they only work where a Consts
// c is in scope.
#define SM4_SIMD_ROUND1(A0, A1, A2, A3, rkv)                                              \
  do {                                                                                     \
    const __m128i key_ = _mm_set1_epi32(int(rkv));                                         \
    const __m128i ta_ = _mm_xor_si128(_mm_xor_si128(A1, A2), _mm_xor_si128(A3, key_));     \
    A0 = _mm_xor_si128(A0, roundT(ta_, c));                                                \
  } while (0)

// Byte-swaps each word into its big-endian value, then transposes so that x_k holds word k of all
// four blocks and each round updates one word of four blocks at once.
SM4_TARGET inline void loadGroup(const uint8_t* in, const Consts& c, __m128i& x0, __m128i& x1, __m128i& x2,
                                 __m128i& x3) {
  auto load = [&](int i) SM4_TARGET {
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i)), c.bswap);
  };
  x0 = load(0);
  x1 = load(1);
  x2 = load(2);
  x3 = load(3);
  sm4Transpose(x0, x1, x2, x3);
}

// Output words in reverse order: X35, X34, X33, X32.
SM4_TARGET inline void storeGroup(uint8_t* out, const Consts& c, __m128i x0, __m128i x1, __m128i x2, __m128i x3) {
  // The reversed argument order makes block i's first word the last one written (X35), which gives
  // SM4's final word reversal.
  sm4Transpose(x3, x2, x1, x0);
  const __m128i o[4] = {x3, x2, x1, x0};
  for (int i = 0; i < 4; ++i)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), _mm_shuffle_epi8(o[i], c.bswap));
}

SM4_TARGET Consts consts() {
  return Consts{ld(kPreLo), ld(kPreHi), ld(kPostLo), ld(kPostHi), ld(kInvShiftRows),
                ld(kBswap), ld(kRotl8),  ld(kRotl16), ld(kRotl24),  _mm_set1_epi8(0x0F)};
}

// groups counts 128-byte units of eight blocks. in and out may be the same buffer, because each
// unit is fully loaded before it is stored.
SM4_TARGET void run(const uint32_t rk[32], const uint8_t* in, uint8_t* out, size_t groups) {
  const Consts c = consts();
  for (; groups > 0; --groups, in += 128, out += 128) {
    // Two independent groups of four blocks keep the AES unit and the shuffles busy.
    __m128i a0, a1, a2, a3, b0, b1, b2, b3;
    loadGroup(in, c, a0, a1, a2, a3);
    loadGroup(in + 64, c, b0, b1, b2, b3);
    // No words move between rounds; the roles rotate instead. Round r+1 updates a1 from a2, a3 and
    // the new a0, so after four rounds the names line up again, and 8 passes make 32 rounds.
    for (int r = 0; r < 32; r += 4) {
      SM4_SIMD_ROUND(a0, a1, a2, a3, b0, b1, b2, b3, rk[r]);
      SM4_SIMD_ROUND(a1, a2, a3, a0, b1, b2, b3, b0, rk[r + 1]);
      SM4_SIMD_ROUND(a2, a3, a0, a1, b2, b3, b0, b1, rk[r + 2]);
      SM4_SIMD_ROUND(a3, a0, a1, a2, b3, b0, b1, b2, rk[r + 3]);
    }
    storeGroup(out, c, a0, a1, a2, a3);
    storeGroup(out + 64, c, b0, b1, b2, b3);
  }
}

// nblocks must be at most 4, because buf holds 64 bytes. Only nblocks * 16 bytes are copied in and
// out; for 3 blocks that is 48, and for 0 nothing is copied.
SM4_TARGET void runFew(const uint32_t rk[32], const uint8_t* in, uint8_t* out, size_t nblocks) {
  const Consts c = consts();
  // Up to four blocks in one group; unused lanes are zero and discarded.
  alignas(16) uint8_t buf[64] = {};
  std::memcpy(buf, in, nblocks * 16);
  __m128i a0, a1, a2, a3;
  loadGroup(buf, c, a0, a1, a2, a3);
  for (int r = 0; r < 32; r += 4) {
    SM4_SIMD_ROUND1(a0, a1, a2, a3, rk[r]);
    SM4_SIMD_ROUND1(a1, a2, a3, a0, rk[r + 1]);
    SM4_SIMD_ROUND1(a2, a3, a0, a1, rk[r + 2]);
    SM4_SIMD_ROUND1(a3, a0, a1, a2, rk[r + 3]);
  }
  storeGroup(buf, c, a0, a1, a2, a3);
  std::memcpy(out, buf, nblocks * 16);
}

// Works byte by byte, so the byte order of x does not matter. It rebuilds all the constants on
// every call.
SM4_TARGET uint32_t sbox4(uint32_t x) {
  const Consts c = consts();
  __m128i v = affine(_mm_cvtsi32_si128(int(x)), c.preLo, c.preHi, c.nib);
  v = _mm_aesenclast_si128(_mm_shuffle_epi8(v, c.isr), _mm_setzero_si128());
  return uint32_t(_mm_cvtsi128_si32(affine(v, c.postLo, c.postHi, c.nib)));
}

}  // namespace

void sm4SimdFew(const uint32_t rk[32], const uint8_t* in, uint8_t* out, size_t nblocks) {
  runFew(rk, in, out, nblocks);
}

uint32_t sm4SimdSbox4(uint32_t x) { return sbox4(x); }

bool sm4SimdAvailable() {
  // A function-local static, so the CPU probe runs once and its initialisation is thread-safe.
  static const bool ok = __builtin_cpu_supports("aes") && __builtin_cpu_supports("ssse3");
  return ok;
}

void sm4Simd8(const uint32_t rk[32], const uint8_t* in, uint8_t* out, size_t groups) { run(rk, in, out, groups); }

#else

// Stubs: the unit reports unavailable, the block functions write nothing, and the S-box returns 0.
bool sm4SimdAvailable() { return false; }
void sm4Simd8(const uint32_t*, const uint8_t*, uint8_t*, size_t) {}
void sm4SimdFew(const uint32_t*, const uint8_t*, uint8_t*, size_t) {}
uint32_t sm4SimdSbox4(uint32_t) { return 0; }

#endif

}  // namespace sigvale::sm
