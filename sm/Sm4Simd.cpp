#include "sm/Sm4Simd.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SIGVALE_SM4_SIMD 1
#include <immintrin.h>
#endif

namespace sigvale::sm {

#ifdef SIGVALE_SM4_SIMD
namespace {

#define SM4_TARGET __attribute__((target("aes,ssse3")))

// S(x) = post(AesSubBytes(pre(x))), pre and post affine over GF(2)^8, each split into a table for
// the low and one for the high nibble (the constants are folded into the low tables). Derived from
// the field isomorphism between the SM4 S-box field (x^8+x^7+x^6+x^5+x^4+x^2+1) and the AES field;
// the unit tests compare the result with the byte S-box on every block they cipher.
alignas(16) const uint8_t kPreLo[16] = {0x3e, 0xb2, 0x0e, 0x82, 0xbb, 0x37, 0x8b, 0x07,
                                        0xa1, 0x2d, 0x91, 0x1d, 0x24, 0xa8, 0x14, 0x98};
alignas(16) const uint8_t kPreHi[16] = {0x00, 0xdc, 0x2e, 0xf2, 0xc5, 0x19, 0xeb, 0x37,
                                        0x08, 0xd4, 0x26, 0xfa, 0xcd, 0x11, 0xe3, 0x3f};
alignas(16) const uint8_t kPostLo[16] = {0x6c, 0xd4, 0xa6, 0x1e, 0x52, 0xea, 0x98, 0x20,
                                         0x0b, 0xb3, 0xc1, 0x79, 0x35, 0x8d, 0xff, 0x47};
alignas(16) const uint8_t kPostHi[16] = {0x00, 0xe0, 0x50, 0xb0, 0x9d, 0x7d, 0xcd, 0x2d,
                                         0xc0, 0x20, 0x90, 0x70, 0x5d, 0xbd, 0x0d, 0xed};
// AESENCLAST also applies ShiftRows; shuffling by its inverse first cancels it.
alignas(16) const uint8_t kInvShiftRows[16] = {0, 13, 10, 7, 4, 1, 14, 11, 8, 5, 2, 15, 12, 9, 6, 3};
// Byte shuffles within each 32-bit lane: big-endian load, and rotations by 8, 16 and 24 bits.
alignas(16) const uint8_t kBswap[16] = {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12};
alignas(16) const uint8_t kRotl8[16] = {3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14};
alignas(16) const uint8_t kRotl16[16] = {2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13};
alignas(16) const uint8_t kRotl24[16] = {1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12};

struct Consts {
  __m128i preLo, preHi, postLo, postHi, isr, bswap, r8, r16, r24, nib;
};

SM4_TARGET inline __m128i ld(const uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }

SM4_TARGET inline __m128i affine(__m128i x, __m128i lo, __m128i hi, __m128i nib) {
  const __m128i l = _mm_and_si128(x, nib);
  const __m128i h = _mm_and_si128(_mm_srli_epi16(x, 4), nib);
  return _mm_xor_si128(_mm_shuffle_epi8(lo, l), _mm_shuffle_epi8(hi, h));
}

// T(x) = L(tau(x)) on four words.
SM4_TARGET inline __m128i roundT(__m128i x, const Consts& c) {
  x = affine(x, c.preLo, c.preHi, c.nib);
  x = _mm_aesenclast_si128(_mm_shuffle_epi8(x, c.isr), _mm_setzero_si128());
  const __m128i b = affine(x, c.postLo, c.postHi, c.nib);
  // L(b) = b ^ (b <<< 2) ^ (b <<< 10) ^ (b <<< 18) ^ (b <<< 24)
  const __m128i y = _mm_xor_si128(_mm_xor_si128(b, _mm_shuffle_epi8(b, c.r8)), _mm_shuffle_epi8(b, c.r16));
  const __m128i y2 = _mm_or_si128(_mm_slli_epi32(y, 2), _mm_srli_epi32(y, 30));
  return _mm_xor_si128(_mm_xor_si128(b, y2), _mm_shuffle_epi8(b, c.r24));
}

// Four blocks (rows) to four words-of-every-block (columns), and back: a 4x4 word transpose.
SM4_TARGET inline void transpose(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
  const __m128i t0 = _mm_unpacklo_epi32(a, b), t1 = _mm_unpacklo_epi32(c, d);
  const __m128i t2 = _mm_unpackhi_epi32(a, b), t3 = _mm_unpackhi_epi32(c, d);
  a = _mm_unpacklo_epi64(t0, t1);
  b = _mm_unpackhi_epi64(t0, t1);
  c = _mm_unpacklo_epi64(t2, t3);
  d = _mm_unpackhi_epi64(t2, t3);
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

SM4_TARGET inline void loadGroup(const uint8_t* in, const Consts& c, __m128i& x0, __m128i& x1, __m128i& x2,
                                 __m128i& x3) {
  auto load = [&](int i) SM4_TARGET {
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i)), c.bswap);
  };
  x0 = load(0);
  x1 = load(1);
  x2 = load(2);
  x3 = load(3);
  transpose(x0, x1, x2, x3);
}

// Output words in reverse order: X35, X34, X33, X32.
SM4_TARGET inline void storeGroup(uint8_t* out, const Consts& c, __m128i x0, __m128i x1, __m128i x2, __m128i x3) {
  transpose(x3, x2, x1, x0);
  const __m128i o[4] = {x3, x2, x1, x0};
  for (int i = 0; i < 4; ++i)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), _mm_shuffle_epi8(o[i], c.bswap));
}

SM4_TARGET void run(const uint32_t rk[32], const uint8_t* in, uint8_t* out, size_t groups) {
  const Consts c{ld(kPreLo), ld(kPreHi), ld(kPostLo), ld(kPostHi), ld(kInvShiftRows),
                 ld(kBswap), ld(kRotl8),  ld(kRotl16), ld(kRotl24),  _mm_set1_epi8(0x0F)};
  for (; groups > 0; --groups, in += 128, out += 128) {
    // Two independent groups of four blocks keep the AES unit and the shuffles busy.
    __m128i a0, a1, a2, a3, b0, b1, b2, b3;
    loadGroup(in, c, a0, a1, a2, a3);
    loadGroup(in + 64, c, b0, b1, b2, b3);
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

}  // namespace

bool sm4SimdAvailable() {
  static const bool ok = __builtin_cpu_supports("aes") && __builtin_cpu_supports("ssse3");
  return ok;
}

void sm4Simd8(const uint32_t rk[32], const uint8_t* in, uint8_t* out, size_t groups) { run(rk, in, out, groups); }

#else

bool sm4SimdAvailable() { return false; }
void sm4Simd8(const uint32_t*, const uint8_t*, uint8_t*, size_t) {}

#endif

}  // namespace sigvale::sm
