#pragma once
// Four blocks (rows) to four words-of-every-block (columns), and back: a 4x4 transpose of 32-bit
// words in SSE2 registers (x86-64 baseline), shared by the AES-NI and the GFNI code.
#include <emmintrin.h>

namespace sigvale::sm {

inline void sm4Transpose(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
  const __m128i t0 = _mm_unpacklo_epi32(a, b), t1 = _mm_unpacklo_epi32(c, d);
  const __m128i t2 = _mm_unpackhi_epi32(a, b), t3 = _mm_unpackhi_epi32(c, d);
  a = _mm_unpacklo_epi64(t0, t1);
  b = _mm_unpackhi_epi64(t0, t1);
  c = _mm_unpacklo_epi64(t2, t3);
  d = _mm_unpackhi_epi64(t2, t3);
}

}  // namespace sigvale::sm
