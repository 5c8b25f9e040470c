#pragma once
// SM4 on eight blocks at once with SSSE3 and AES-NI (x86-64). The SM4 S-box is affine-equivalent
// to the AES S-box, so each round applies a nibble-table affine map, AESENCLAST and another
// affine map to 16 bytes at a time. Chosen at run time when the processor has the instructions.
#include <cstddef>
#include <cstdint>

namespace sigvale::sm {

inline constexpr size_t kSm4SimdBlocks = 8;

// True when this build and this processor can run sm4Simd8.
bool sm4SimdAvailable();
// groups × 8 blocks from in to out with the given round keys (direction decided by their order).
void sm4Simd8(const uint32_t rk[32], const uint8_t* in, uint8_t* out, size_t groups);
// 1 to 4 blocks (the tail of a run, a single block, a CBC encryption step).
void sm4SimdFew(const uint32_t rk[32], const uint8_t* in, uint8_t* out, size_t nblocks);
// The S-box on each byte of a word, without tables (the key schedule's tau).
uint32_t sm4SimdSbox4(uint32_t x);

// SM4 on sixteen blocks at once with GFNI and AVX-512: the S-box is two affine instructions
// (GF2P8AFFINEQB, then GF2P8AFFINEINVQB with the post map folded in), the linear map rotations.
bool sm4GfniAvailable();
void sm4Gfni16(const uint32_t rk[32], const uint8_t* in, uint8_t* out, size_t groups);
// 1 to 4 blocks the same way, on 128-bit vectors.
void sm4GfniFew(const uint32_t rk[32], const uint8_t* in, uint8_t* out, size_t nblocks);

}  // namespace sigvale::sm
