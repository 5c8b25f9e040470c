/*
 * Computes the SM3 hash. Sm3 gathers input into 64-byte blocks and passes whole blocks to
 * sm3Compress, which runs the 64-round compression on the eight-word state. final pads the
 * message, compresses the last one or two blocks and writes the state out big-endian. The
 * compression body is one always-inlined function built twice on x86-64, once generic and once for
 * BMI2. The first call to sm3Compress picks one of these by a CPU check and keeps it for the rest
 * of the process.
 */
#include "sm/Sm3.h"

#include <cstring>

#include "sm/SmBytes.h"

namespace sigvale::sm {
namespace {

// The & 31 keeps the right shift below 32 when n is 0, which would otherwise be undefined; rotl(x,
// 0) then gives x | x = x.
inline uint32_t rotl(uint32_t x, unsigned n) { return (x << n) | (x >> ((32 - n) & 31)); }
inline uint32_t p0(uint32_t x) { return x ^ rotl(x, 9) ^ rotl(x, 17); }
inline uint32_t p1(uint32_t x) { return x ^ rotl(x, 15) ^ rotl(x, 23); }

// T_j <<< (j mod 32), precomputed for the 64 rounds.
constexpr uint32_t rotlc(uint32_t x, unsigned n) { return n == 0 ? x : (x << n) | (x >> (32 - n)); }
// Rounds 0 to 15 use the first constant and the rest use the second, rotated by j mod 32; for
// example round 40 rotates by 8.
struct RoundConstants {
  uint32_t k[64];
  constexpr RoundConstants() : k() {
    for (unsigned j = 0; j < 64; ++j) k[j] = rotlc(j < 16 ? 0x79CC4519u : 0x7A879D8Au, j % 32);
  }
};
constexpr RoundConstants kT;

constexpr uint32_t kIv[8] = {0x7380166F, 0x4914B2B9, 0x172442D7, 0xDA8A0600,
                             0xA96F30BC, 0x163138AA, 0xE38DEE4D, 0xB0FB0E4E};

// W[i] for i >= 16 from the 16 words before it, kept in a ring of 16 (GB/T 32905 5.3.2).
#define SM3_W(i) w[(i) & 15]
// W[i] and W[i-16] share a ring slot, so the expression reads the old word before the assignment
// overwrites it.
#define SM3_EXPAND(i)                                                                   \
  SM3_W(i) = p1(SM3_W((i) - 16) ^ SM3_W((i) - 9) ^ rotl(SM3_W((i) - 3), 15)) ^          \
             rotl(SM3_W((i) - 13), 7) ^ SM3_W((i) - 6)

// One round. The register renaming of the standard (D=C, C=B<<<9, B=A, A=TT1, ...) is done by
// rotating the argument order between calls instead of moving values. W[j+4] is expanded just
// before the round that first needs it.
#define SM3_ROUND(A, B, C, D, E, F, G, H, j, FF, GG)         \
  do {                                                       \
    if ((j) >= 12) SM3_EXPAND((j) + 4);                      \
    const uint32_t a12 = rotl(A, 12);                        \
    const uint32_t ss1 = rotl(a12 + E + kT.k[j], 7);         \
    const uint32_t ss2 = ss1 ^ a12;                          \
    const uint32_t tt1 = FF(A, B, C) + D + ss2 + (SM3_W(j) ^ SM3_W((j) + 4)); \
    const uint32_t tt2 = GG(E, F, G) + H + ss1 + SM3_W(j);   \
    B = rotl(B, 9);                                          \
    F = rotl(F, 19);                                         \
    D = tt1;                                                 \
    H = p0(tt2);                                             \
  } while (0)

#define FF0(x, y, z) ((x) ^ (y) ^ (z))
#define GG0(x, y, z) ((x) ^ (y) ^ (z))
// FF1 is the bitwise majority of x, y and z, and GG1 takes y where x is 1 and z where x is 0, both
// with fewer operations than the textbook forms.
#define FF1(x, y, z) (((x) & (y)) | (((x) | (y)) & (z)))
#define GG1(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))

// Each round writes the new A into D and the new E into H, so the next round sees (d, a, b, c) in
// the A..D roles; after four shifts the names are back in place, which is why rounds come in
// groups of four.
#define SM3_ROUNDS4(j, FF, GG)                          \
  SM3_ROUND(a, b, c, d, e, f, g, h, (j) + 0, FF, GG);   \
  SM3_ROUND(d, a, b, c, h, e, f, g, (j) + 1, FF, GG);   \
  SM3_ROUND(c, d, a, b, g, h, e, f, (j) + 2, FF, GG);   \
  SM3_ROUND(b, c, d, a, f, g, h, e, (j) + 3, FF, GG)

// Forced inline so each wrapper below gets its own copy, compiled with that wrapper's target
// options.
__attribute__((always_inline)) inline void compressBlocks(uint32_t state[8], const uint8_t* p,
                                                          size_t nblocks) {
  while (nblocks-- > 0) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = load32be(p + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    // Rounds 0 to 15 use the XOR forms of FF and GG, and rounds 16 to 63 use the majority and
    // choice forms.
    SM3_ROUNDS4(0, FF0, GG0);
    SM3_ROUNDS4(4, FF0, GG0);
    SM3_ROUNDS4(8, FF0, GG0);
    SM3_ROUNDS4(12, FF0, GG0);
    SM3_ROUNDS4(16, FF1, GG1);
    SM3_ROUNDS4(20, FF1, GG1);
    SM3_ROUNDS4(24, FF1, GG1);
    SM3_ROUNDS4(28, FF1, GG1);
    SM3_ROUNDS4(32, FF1, GG1);
    SM3_ROUNDS4(36, FF1, GG1);
    SM3_ROUNDS4(40, FF1, GG1);
    SM3_ROUNDS4(44, FF1, GG1);
    SM3_ROUNDS4(48, FF1, GG1);
    SM3_ROUNDS4(52, FF1, GG1);
    SM3_ROUNDS4(56, FF1, GG1);
    SM3_ROUNDS4(60, FF1, GG1);
    // The new chaining value is the round registers XORed into the previous state.
    state[0] ^= a;
    state[1] ^= b;
    state[2] ^= c;
    state[3] ^= d;
    state[4] ^= e;
    state[5] ^= f;
    state[6] ^= g;
    state[7] ^= h;
    p += kSm3BlockLen;
  }
}

// An out-of-line wrapper, so that the function pointer chosen by pickCompress has an address to
// hold.
void compressGeneric(uint32_t state[8], const uint8_t* p, size_t nblocks) {
  compressBlocks(state, p, nblocks);
}

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
// The same code built for BMI2: its three-operand rotate (rorx) saves a register copy in each of
// the many rotations of a round.
__attribute__((target("bmi2"))) void compressBmi2(uint32_t state[8], const uint8_t* p, size_t nblocks) {
  compressBlocks(state, p, nblocks);
}
#endif

using CompressFn = void (*)(uint32_t*, const uint8_t*, size_t);

CompressFn pickCompress() {
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
  if (__builtin_cpu_supports("bmi2")) return compressBmi2;
#endif
  return compressGeneric;
}

}  // namespace

void sm3Compress(uint32_t state[8], const uint8_t* p, size_t nblocks) {
  // Function-local static: the CPU check runs only on the first call and is then reused.
  static const CompressFn fn = pickCompress();
  fn(state, p, nblocks);
}

void Sm3::reset() {
  std::memcpy(v_, kIv, sizeof v_);
  blockLen_ = 0;
  totalLen_ = 0;
}

// Fills any pending partial block first, then compresses whole blocks straight from the input and
// buffers the rest; e.g. 60 bytes pending plus 100 new ones gives 4 to finish the block, 64
// compressed directly and 32 buffered.
void Sm3::update(const void* data, size_t len) {
  if (len == 0) return;
  auto* p = static_cast<const uint8_t*>(data);
  totalLen_ += len;
  if (blockLen_ != 0) {
    size_t take = kSm3BlockLen - blockLen_;
    if (take > len) take = len;
    std::memcpy(block_ + blockLen_, p, take);
    blockLen_ += take;
    p += take;
    len -= take;
    if (blockLen_ < kSm3BlockLen) return;
    sm3Compress(v_, block_, 1);
    blockLen_ = 0;
  }
  size_t whole = len / kSm3BlockLen;
  if (whole != 0) {
    sm3Compress(v_, p, whole);
    p += whole * kSm3BlockLen;
    len -= whole * kSm3BlockLen;
  }
  if (len != 0) {
    std::memcpy(block_, p, len);
    blockLen_ = len;
  }
}

// Appends 0x80, zeros and the 64-bit big-endian bit length. When more than 56 bytes are in use
// after the 0x80, the length no longer fits, so a zero-filled extra block is compressed first: 56
// pending bytes need two blocks, 55 need one.
void Sm3::final(uint8_t out[kSm3DigestLen]) {
  uint64_t bits = totalLen_ * 8;
  block_[blockLen_++] = 0x80;
  if (blockLen_ > kSm3BlockLen - 8) {
    std::memset(block_ + blockLen_, 0, kSm3BlockLen - blockLen_);
    sm3Compress(v_, block_, 1);
    blockLen_ = 0;
  }
  std::memset(block_ + blockLen_, 0, kSm3BlockLen - 8 - blockLen_);
  store32be(block_ + 56, uint32_t(bits >> 32));
  store32be(block_ + 60, uint32_t(bits));
  sm3Compress(v_, block_, 1);
  for (int i = 0; i < 8; ++i) store32be(out + 4 * i, v_[i]);
  // Resetting restores the initial value, so the same object can hash the next message.
  reset();
}

void sm3(const void* data, size_t len, uint8_t out[kSm3DigestLen]) {
  Sm3 h;
  h.update(data, len);
  h.final(out);
}

}  // namespace sigvale::sm
