/*
 * Implements the SM4 cipher. The key schedule turns the 16-byte key into 32 round words, reversed
 * for decryption. Single blocks, ECB and CBC use either the Sm4Simd.h routines or compile-time
 * tables that merge the S-box with the linear transform. sm4Ecb picks by CPU feature: groups of
 * sixteen through GFNI, groups of kSm4SimdBlocks through sm4Simd8, the rest four at a time, and
 * the interleaved table code only when no SIMD is available. CBC encryption chains single blocks
 * one after another, while CBC decryption decrypts whole chunks through sm4Ecb and applies the
 * chaining XOR afterwards.
 */
#include "sm/Sm4.h"

#include <cstring>

#include "sm/Sm4Simd.h"
#include "sm/SmBytes.h"

namespace sigvale::sm {
namespace {

// GB/T 32907 S-box.
constexpr uint8_t kSbox[256] = {
    0xd6, 0x90, 0xe9, 0xfe, 0xcc, 0xe1, 0x3d, 0xb7, 0x16, 0xb6, 0x14, 0xc2, 0x28, 0xfb, 0x2c, 0x05,
    0x2b, 0x67, 0x9a, 0x76, 0x2a, 0xbe, 0x04, 0xc3, 0xaa, 0x44, 0x13, 0x26, 0x49, 0x86, 0x06, 0x99,
    0x9c, 0x42, 0x50, 0xf4, 0x91, 0xef, 0x98, 0x7a, 0x33, 0x54, 0x0b, 0x43, 0xed, 0xcf, 0xac, 0x62,
    0xe4, 0xb3, 0x1c, 0xa9, 0xc9, 0x08, 0xe8, 0x95, 0x80, 0xdf, 0x94, 0xfa, 0x75, 0x8f, 0x3f, 0xa6,
    0x47, 0x07, 0xa7, 0xfc, 0xf3, 0x73, 0x17, 0xba, 0x83, 0x59, 0x3c, 0x19, 0xe6, 0x85, 0x4f, 0xa8,
    0x68, 0x6b, 0x81, 0xb2, 0x71, 0x64, 0xda, 0x8b, 0xf8, 0xeb, 0x0f, 0x4b, 0x70, 0x56, 0x9d, 0x35,
    0x1e, 0x24, 0x0e, 0x5e, 0x63, 0x58, 0xd1, 0xa2, 0x25, 0x22, 0x7c, 0x3b, 0x01, 0x21, 0x78, 0x87,
    0xd4, 0x00, 0x46, 0x57, 0x9f, 0xd3, 0x27, 0x52, 0x4c, 0x36, 0x02, 0xe7, 0xa0, 0xc4, 0xc8, 0x9e,
    0xea, 0xbf, 0x8a, 0xd2, 0x40, 0xc7, 0x38, 0xb5, 0xa3, 0xf7, 0xf2, 0xce, 0xf9, 0x61, 0x15, 0xa1,
    0xe0, 0xae, 0x5d, 0xa4, 0x9b, 0x34, 0x1a, 0x55, 0xad, 0x93, 0x32, 0x30, 0xf5, 0x8c, 0xb1, 0xe3,
    0x1d, 0xf6, 0xe2, 0x2e, 0x82, 0x66, 0xca, 0x60, 0xc0, 0x29, 0x23, 0xab, 0x0d, 0x53, 0x4e, 0x6f,
    0xd5, 0xdb, 0x37, 0x45, 0xde, 0xfd, 0x8e, 0x2f, 0x03, 0xff, 0x6a, 0x72, 0x6d, 0x6c, 0x5b, 0x51,
    0x8d, 0x1b, 0xaf, 0x92, 0xbb, 0xdd, 0xbc, 0x7f, 0x11, 0xd9, 0x5c, 0x41, 0x1f, 0x10, 0x5a, 0xd8,
    0x0a, 0xc1, 0x31, 0x88, 0xa5, 0xcd, 0x7b, 0xbd, 0x2d, 0x74, 0xd0, 0x12, 0xb8, 0xe5, 0xb4, 0xb0,
    0x89, 0x69, 0x97, 0x4a, 0x0c, 0x96, 0x77, 0x7e, 0x65, 0xb9, 0xf1, 0x09, 0xc5, 0x6e, 0xc6, 0x84,
    0x18, 0xf0, 0x7d, 0xec, 0x3a, 0xdc, 0x4d, 0x20, 0x79, 0xee, 0x5f, 0x3e, 0xd7, 0xcb, 0x39, 0x48};

// XORed into the four key words before the schedule starts.
constexpr uint32_t kFk[4] = {0xa3b1bac6, 0x56aa3350, 0x677d9197, 0xb27022dc};

// Shift counts here are never 0, so the right shift never reaches 32.
constexpr uint32_t rotl(uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }
constexpr uint32_t linear(uint32_t b) { return b ^ rotl(b, 2) ^ rotl(b, 10) ^ rotl(b, 18) ^ rotl(b, 24); }
constexpr uint32_t linearKey(uint32_t b) { return b ^ rotl(b, 13) ^ rotl(b, 23); }

// t[i][x] = L(S(x) placed in byte i of the word, byte 0 most significant): the round function
// becomes four lookups and three XORs.
struct Tables {
  // L is linear over XOR, so L of the four S-box bytes equals the XOR of L applied to each byte in
  // its own position; one table per byte position holds those terms.
  uint32_t t[4][256];
  uint32_t ck[32];
  constexpr Tables() : t(), ck() {
    for (unsigned x = 0; x < 256; ++x)
      for (unsigned i = 0; i < 4; ++i) t[i][x] = linear(uint32_t(kSbox[x]) << (24 - 8 * i));
    // CK: byte j of word i is (4i + j) * 7 mod 256.
    for (unsigned i = 0; i < 32; ++i) {
      uint32_t w = 0;
      // For example, word 0 has the bytes 0, 7, 14, 21, and byte 3 of word 9 is 39 * 7 = 273 mod
      // 256 = 17.
      for (unsigned j = 0; j < 4; ++j) w = (w << 8) | ((4 * i + j) * 7 % 256);
      ck[i] = w;
    }
  }
};
// Built at compile time: 4 KiB of round tables plus the 32 CK words.
constexpr Tables kTab;

// Returns L(tau(x)), the full round transform, with four lookups.
inline uint32_t roundT(uint32_t x) {
  return kTab.t[0][x >> 24] ^ kTab.t[1][(x >> 16) & 0xFF] ^ kTab.t[2][(x >> 8) & 0xFF] ^
         kTab.t[3][x & 0xFF];
}
// The S-box alone without L, because the key schedule applies its own transform L' afterwards.
inline uint32_t tauTable(uint32_t x) {
  return (uint32_t(kSbox[x >> 24]) << 24) | (uint32_t(kSbox[(x >> 16) & 0xFF]) << 16) |
         (uint32_t(kSbox[(x >> 8) & 0xFF]) << 8) | kSbox[x & 0xFF];
}

// N blocks side by side: one block's rounds are a serial chain of table lookups, so interleaving
// independent blocks keeps the load units busy.
template <int N>
inline void cryptBlocks(const uint32_t* rk, const uint8_t* in, uint8_t* out) {
  uint32_t x0[N], x1[N], x2[N], x3[N];
  for (int b = 0; b < N; ++b) {
    x0[b] = load32be(in + 16 * b);
    x1[b] = load32be(in + 16 * b + 4);
    x2[b] = load32be(in + 16 * b + 8);
    x3[b] = load32be(in + 16 * b + 12);
  }
  // Each round overwrites the oldest word with X ^ T(the other three ^ rk), so four rounds per
  // pass bring the names back in order, and eight passes make the 32 rounds.
  for (int r = 0; r < 32; r += 4) {
    for (int b = 0; b < N; ++b) x0[b] ^= roundT(x1[b] ^ x2[b] ^ x3[b] ^ rk[r]);
    for (int b = 0; b < N; ++b) x1[b] ^= roundT(x2[b] ^ x3[b] ^ x0[b] ^ rk[r + 1]);
    for (int b = 0; b < N; ++b) x2[b] ^= roundT(x3[b] ^ x0[b] ^ x1[b] ^ rk[r + 2]);
    for (int b = 0; b < N; ++b) x3[b] ^= roundT(x0[b] ^ x1[b] ^ x2[b] ^ rk[r + 3]);
  }
  // Output is the reverse of the last four words.
  for (int b = 0; b < N; ++b) {
    // Writing x3 first stores the last four words in reverse order.
    store32be(out + 16 * b, x3[b]);
    store32be(out + 16 * b + 4, x2[b]);
    store32be(out + 16 * b + 8, x1[b]);
    store32be(out + 16 * b + 12, x0[b]);
  }
}

// The S-box on each byte of the key words: through AES-NI when present (no secret-indexed
// table), else the byte table.
inline uint32_t tau(uint32_t x) { return sm4SimdAvailable() ? sm4SimdSbox4(x) : tauTable(x); }

// K[i+4] = K[i] ^ L'(tau(K[i+1] ^ K[i+2] ^ K[i+3] ^ CK[i])), kept in a ring of four indexed by i &
// 3; round key i is K[i+4].
void expandKey(uint32_t rk[32], const uint8_t raw[kSm4KeyLen]) {
  uint32_t k[4];
  for (int i = 0; i < 4; ++i) k[i] = load32be(raw + 4 * i) ^ kFk[i];
  for (int i = 0; i < 32; ++i) {
    uint32_t t = k[(i + 1) & 3] ^ k[(i + 2) & 3] ^ k[(i + 3) & 3] ^ kTab.ck[i];
    k[i & 3] ^= linearKey(tau(t));
    rk[i] = k[i & 3];
  }
}

}  // namespace

void sm4SetEncryptKey(Sm4Key& key, const uint8_t raw[kSm4KeyLen]) { expandKey(key.rk, raw); }

// The same round structure run with the round keys in reverse order undoes encryption.
void sm4SetDecryptKey(Sm4Key& key, const uint8_t raw[kSm4KeyLen]) {
  uint32_t rk[32];
  expandKey(rk, raw);
  for (int i = 0; i < 32; ++i) key.rk[i] = rk[31 - i];
}

namespace {

// One to four blocks without tables: GFNI when present (shortest round), else AES-NI.
void fewBlocks(const Sm4Key& key, const uint8_t* in, uint8_t* out, size_t n) {
  if (sm4GfniAvailable()) sm4GfniFew(key.rk, in, out, n);
  else sm4SimdFew(key.rk, in, out, n);
}

}  // namespace

// When SIMD is available, single blocks never take the table path.
void sm4Block(const Sm4Key& key, const uint8_t in[kSm4BlockLen], uint8_t out[kSm4BlockLen]) {
  if (sm4SimdAvailable()) fewBlocks(key, in, out, 1);
  else cryptBlocks<1>(key.rk, in, out);
}

// For example, 37 blocks with GFNI: two groups of sixteen take 32, and 5 go on to the steps below.
void sm4Ecb(const Sm4Key& key, const uint8_t* in, uint8_t* out, size_t nblocks) {
  if (nblocks >= 16 && sm4GfniAvailable()) {
    const size_t groups = nblocks / 16;
    sm4Gfni16(key.rk, in, out, groups);
    in += groups * 16 * kSm4BlockLen;
    out += groups * 16 * kSm4BlockLen;
    nblocks -= groups * 16;
  }
  // Without SIMD, everything left goes through the table code.
  if (!sm4SimdAvailable()) return sm4EcbPortable(key, in, out, nblocks);
  const size_t groups = nblocks / kSm4SimdBlocks;
  if (groups > 0) sm4Simd8(key.rk, in, out, groups);
  in += groups * kSm4SimdBlocks * kSm4BlockLen;
  out += groups * kSm4SimdBlocks * kSm4BlockLen;
  nblocks -= groups * kSm4SimdBlocks;
  // The tail through the SIMD code too, so that no block takes the table path.
  for (; nblocks > 0; nblocks -= nblocks < 4 ? nblocks : 4) {
    // The tail goes in pieces of at most four: 5 blocks become 4 and then 1.
    const size_t n = nblocks < 4 ? nblocks : 4;
    fewBlocks(key, in, out, n);
    in += n * kSm4BlockLen;
    out += n * kSm4BlockLen;
  }
}

// Eight blocks interleaved while at least eight remain, then one at a time: 19 blocks run as 8, 8,
// 1, 1, 1.
void sm4EcbPortable(const Sm4Key& key, const uint8_t* in, uint8_t* out, size_t nblocks) {
  for (; nblocks >= 8; nblocks -= 8, in += 128, out += 128) cryptBlocks<8>(key.rk, in, out);
  for (; nblocks > 0; --nblocks, in += 16, out += 16) cryptBlocks<1>(key.rk, in, out);
}

// Each block needs the previous ciphertext, so this path stays serial. in is read fully into x
// before out is written, so the two may be the same buffer.
void sm4CbcEncrypt(const Sm4Key& encKey, uint8_t iv[kSm4BlockLen], const uint8_t* in, uint8_t* out,
                   size_t nblocks) {
  uint8_t x[kSm4BlockLen];
  for (; nblocks > 0; --nblocks, in += 16, out += 16) {
    for (size_t i = 0; i < kSm4BlockLen; ++i) x[i] = in[i] ^ iv[i];
    sm4Block(encKey, x, out);
    std::memcpy(iv, out, kSm4BlockLen);
  }
}

void sm4CbcDecrypt(const Sm4Key& decKey, uint8_t iv[kSm4BlockLen], const uint8_t* in, uint8_t* out,
                   size_t nblocks) {
  // Blocks decrypt independently (in bulk through sm4Ecb); the ciphertext of each chunk is kept
  // aside first because out may alias in.
  constexpr size_t kChunkBlocks = 64;
  uint8_t prev[kSm4BlockLen], cur[kChunkBlocks * kSm4BlockLen];
  std::memcpy(prev, iv, kSm4BlockLen);
  while (nblocks > 0) {
    const size_t n = nblocks < kChunkBlocks ? nblocks : kChunkBlocks;
    const size_t bytes = n * kSm4BlockLen;
    // Copies the chunk's ciphertext before decryption overwrites it, since the XOR below needs the
    // previous ciphertext blocks; 100 blocks run as chunks of 64 and 36.
    std::memcpy(cur, in, bytes);
    sm4Ecb(decKey, cur, out, n);
    for (size_t i = 0; i < kSm4BlockLen; ++i) out[i] ^= prev[i];
    for (size_t i = kSm4BlockLen; i < bytes; ++i) out[i] ^= cur[i - kSm4BlockLen];
    // The chunk's last ciphertext block chains into the first block of the next chunk and, at the
    // end, becomes the returned iv.
    std::memcpy(prev, cur + bytes - kSm4BlockLen, kSm4BlockLen);
    in += bytes;
    out += bytes;
    nblocks -= n;
  }
  std::memcpy(iv, prev, kSm4BlockLen);
}

}  // namespace sigvale::sm
