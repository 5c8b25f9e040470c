#include <cstddef>
#include <cstdint>

#include "sm/Sm4SboxAffine.h"
#include "sm/Sm4Simd.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SIGVALE_SM4_GFNI 1
// GCC 12 warns about its own AVX-512 intrinsic headers (their undefined-vector placeholders).
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include "sm/Sm4Transpose.h"
#endif

namespace sigvale::sm {

#ifdef SIGVALE_SM4_GFNI
namespace {

constexpr uint8_t kPreLo[16] = SM4_PRE_LO, kPreHi[16] = SM4_PRE_HI;
constexpr uint8_t kPostLo[16] = SM4_POST_LO, kPostHi[16] = SM4_POST_HI;

constexpr uint8_t nibbleMap(const uint8_t lo[16], const uint8_t hi[16], unsigned x) {
  return uint8_t(lo[x & 15] ^ hi[x >> 4]);
}
// AES SubBytes' affine step: b_i ^ b_(i+4) ^ b_(i+5) ^ b_(i+6) ^ b_(i+7) ^ 0x63_i.
constexpr uint8_t aesAffine(unsigned w) {
  unsigned r = 0;
  for (unsigned i = 0; i < 8; ++i) {
    unsigned bit = 0;
    for (unsigned k = 4; k < 8; ++k) bit ^= (w >> ((i + k) % 8)) & 1;
    bit ^= (w >> i) & 1;
    r |= bit << i;
  }
  return uint8_t(r ^ 0x63);
}
constexpr uint8_t preMap(unsigned x) { return nibbleMap(kPreLo, kPreHi, x); }
constexpr uint8_t postAfterAes(unsigned w) { return nibbleMap(kPostLo, kPostHi, aesAffine(w)); }

// The GF2P8AFFINE matrix of the linear part of an affine byte map f: row i (bit i of the result)
// sits in byte 7 - i, bit j of that row taking bit j of the input.
template <class F>
constexpr uint64_t matrixOf(F f) {
  uint64_t m = 0;
  const unsigned c = f(0);
  for (unsigned i = 0; i < 8; ++i) {
    unsigned row = 0;
    for (unsigned j = 0; j < 8; ++j) row |= ((unsigned(f(1u << j)) ^ c) >> i & 1) << j;
    m |= uint64_t(row) << (8 * (7 - i));
  }
  return m;
}

constexpr uint64_t kPreMatrix = matrixOf(preMap);
constexpr uint8_t kPreConst = preMap(0);
constexpr uint64_t kPostMatrix = matrixOf(postAfterAes);
constexpr uint8_t kPostConst = postAfterAes(0);

#define SM4_GFNI_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,gfni")))

SM4_GFNI_TARGET inline __m512i roundT(__m512i x, __m512i pre, __m512i post) {
  // S-box: pre map, then inversion in the AES field with the post map applied
  x = _mm512_gf2p8affine_epi64_epi8(x, pre, kPreConst);
  const __m512i b = _mm512_gf2p8affineinv_epi64_epi8(x, post, kPostConst);
  // L(b) = b ^ (b <<< 2) ^ (b <<< 10) ^ (b <<< 18) ^ (b <<< 24)
  const __m512i t = _mm512_ternarylogic_epi32(b, _mm512_rol_epi32(b, 2), _mm512_rol_epi32(b, 10), 0x96);
  return _mm512_ternarylogic_epi32(t, _mm512_rol_epi32(b, 18), _mm512_rol_epi32(b, 24), 0x96);
}

// 4x4 transpose of 32-bit words within each 128-bit lane.
SM4_GFNI_TARGET inline void transpose(__m512i& a, __m512i& b, __m512i& c, __m512i& d) {
  const __m512i t0 = _mm512_unpacklo_epi32(a, b), t1 = _mm512_unpacklo_epi32(c, d);
  const __m512i t2 = _mm512_unpackhi_epi32(a, b), t3 = _mm512_unpackhi_epi32(c, d);
  a = _mm512_unpacklo_epi64(t0, t1);
  b = _mm512_unpackhi_epi64(t0, t1);
  c = _mm512_unpacklo_epi64(t2, t3);
  d = _mm512_unpackhi_epi64(t2, t3);
}

SM4_GFNI_TARGET void run(const uint32_t rk[32], const uint8_t* in, uint8_t* out, size_t groups) {
  const __m512i pre = _mm512_set1_epi64(int64_t(kPreMatrix));
  const __m512i post = _mm512_set1_epi64(int64_t(kPostMatrix));
  // Big-endian words.
  const __m512i bswap = _mm512_broadcast_i32x4(_mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12));
  for (; groups > 0; --groups, in += 256, out += 256) {
    // Register k holds blocks 4k..4k+3; after the transpose x_i holds word i of all sixteen.
    __m512i x0 = _mm512_shuffle_epi8(_mm512_loadu_si512(in), bswap);
    __m512i x1 = _mm512_shuffle_epi8(_mm512_loadu_si512(in + 64), bswap);
    __m512i x2 = _mm512_shuffle_epi8(_mm512_loadu_si512(in + 128), bswap);
    __m512i x3 = _mm512_shuffle_epi8(_mm512_loadu_si512(in + 192), bswap);
    transpose(x0, x1, x2, x3);
    for (int r = 0; r < 32; r += 4) {
      x0 = _mm512_xor_si512(x0, roundT(_mm512_ternarylogic_epi32(x1, x2, _mm512_xor_si512(x3, _mm512_set1_epi32(int(rk[r]))), 0x96), pre, post));
      x1 = _mm512_xor_si512(x1, roundT(_mm512_ternarylogic_epi32(x2, x3, _mm512_xor_si512(x0, _mm512_set1_epi32(int(rk[r + 1]))), 0x96), pre, post));
      x2 = _mm512_xor_si512(x2, roundT(_mm512_ternarylogic_epi32(x3, x0, _mm512_xor_si512(x1, _mm512_set1_epi32(int(rk[r + 2]))), 0x96), pre, post));
      x3 = _mm512_xor_si512(x3, roundT(_mm512_ternarylogic_epi32(x0, x1, _mm512_xor_si512(x2, _mm512_set1_epi32(int(rk[r + 3]))), 0x96), pre, post));
    }
    // Output words in reverse order: X35, X34, X33, X32.
    transpose(x3, x2, x1, x0);
    _mm512_storeu_si512(out, _mm512_shuffle_epi8(x3, bswap));
    _mm512_storeu_si512(out + 64, _mm512_shuffle_epi8(x2, bswap));
    _mm512_storeu_si512(out + 128, _mm512_shuffle_epi8(x1, bswap));
    _mm512_storeu_si512(out + 192, _mm512_shuffle_epi8(x0, bswap));
  }
}

// The same round on 128-bit vectors: one to four blocks, for serial chains (CBC encryption,
// single blocks) and tails, where the latency of one round is what counts.
SM4_GFNI_TARGET inline __m128i sbox128(__m128i x, __m128i pre, __m128i post) {
  return _mm_gf2p8affineinv_epi64_epi8(_mm_gf2p8affine_epi64_epi8(x, pre, kPreConst), post, kPostConst);
}

// x0 ^= L(S(older ^ newest)), arranged for the shortest chain from the newest word: older is
// x ^ y ^ rk of the two words written before it.
SM4_GFNI_TARGET inline __m128i round128(__m128i x0, __m128i older, __m128i newest, __m128i pre, __m128i post) {
  const __m128i b = sbox128(_mm_xor_si128(older, newest), pre, post);
  const __m128i u = _mm_ternarylogic_epi32(b, _mm_rol_epi32(b, 2), _mm_rol_epi32(b, 10), 0x96);
  const __m128i v = _mm_ternarylogic_epi32(x0, _mm_rol_epi32(b, 18), _mm_rol_epi32(b, 24), 0x96);
  return _mm_xor_si128(u, v);
}


SM4_GFNI_TARGET void runFew(const uint32_t rk[32], const uint8_t* in, uint8_t* out, size_t nblocks) {
  const __m128i pre = _mm_set1_epi64x(int64_t(kPreMatrix));
  const __m128i post = _mm_set1_epi64x(int64_t(kPostMatrix));
  const __m128i bswap = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
  // Blocks past nblocks are zero and discarded (masked loads and stores, no buffer).
  const __mmask8 m1 = nblocks > 0 ? 0xF : 0, m2 = nblocks > 1 ? 0xF : 0, m3 = nblocks > 2 ? 0xF : 0,
                  m4 = nblocks > 3 ? 0xF : 0;
  __m128i x0 = _mm_shuffle_epi8(_mm_maskz_loadu_epi32(m1, in), bswap);
  __m128i x1 = _mm_shuffle_epi8(_mm_maskz_loadu_epi32(m2, in + 16), bswap);
  __m128i x2 = _mm_shuffle_epi8(_mm_maskz_loadu_epi32(m3, in + 32), bswap);
  __m128i x3 = _mm_shuffle_epi8(_mm_maskz_loadu_epi32(m4, in + 48), bswap);
  sm4Transpose(x0, x1, x2, x3);
  for (int r = 0; r < 32; r += 4) {
    x0 = round128(x0, _mm_ternarylogic_epi32(x1, x2, _mm_set1_epi32(int(rk[r])), 0x96), x3, pre, post);
    x1 = round128(x1, _mm_ternarylogic_epi32(x2, x3, _mm_set1_epi32(int(rk[r + 1])), 0x96), x0, pre, post);
    x2 = round128(x2, _mm_ternarylogic_epi32(x3, x0, _mm_set1_epi32(int(rk[r + 2])), 0x96), x1, pre, post);
    x3 = round128(x3, _mm_ternarylogic_epi32(x0, x1, _mm_set1_epi32(int(rk[r + 3])), 0x96), x2, pre, post);
  }
  sm4Transpose(x3, x2, x1, x0);
  _mm_mask_storeu_epi32(out, m1, _mm_shuffle_epi8(x3, bswap));
  _mm_mask_storeu_epi32(out + 16, m2, _mm_shuffle_epi8(x2, bswap));
  _mm_mask_storeu_epi32(out + 32, m3, _mm_shuffle_epi8(x1, bswap));
  _mm_mask_storeu_epi32(out + 48, m4, _mm_shuffle_epi8(x0, bswap));
}

}  // namespace

void sm4GfniFew(const uint32_t rk[32], const uint8_t* in, uint8_t* out, size_t nblocks) {
  runFew(rk, in, out, nblocks);
}

bool sm4GfniAvailable() {
  static const bool ok = __builtin_cpu_supports("gfni") && __builtin_cpu_supports("avx512f") &&
                         __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
  return ok;
}

void sm4Gfni16(const uint32_t rk[32], const uint8_t* in, uint8_t* out, size_t groups) { run(rk, in, out, groups); }

#else

bool sm4GfniAvailable() { return false; }
void sm4Gfni16(const uint32_t*, const uint8_t*, uint8_t*, size_t) {}
void sm4GfniFew(const uint32_t*, const uint8_t*, uint8_t*, size_t) {}

#endif

}  // namespace sigvale::sm
