#pragma once
// SM3 hash (GB/T 32905): 256-bit digest over 512-bit blocks. Incremental and one-shot forms.
#include <cstddef>
#include <cstdint>

namespace sigvale::sm {

inline constexpr size_t kSm3DigestLen = 32;
inline constexpr size_t kSm3BlockLen = 64;

class Sm3 final {
 public:
  Sm3() { reset(); }
  void reset();
  void update(const void* data, size_t len);
  // Writes the digest and leaves the object reset for the next message.
  void final(uint8_t out[kSm3DigestLen]);

 private:
  uint32_t v_[8];
  uint8_t block_[kSm3BlockLen];
  size_t blockLen_ = 0;
  uint64_t totalLen_ = 0;
};

void sm3(const void* data, size_t len, uint8_t out[kSm3DigestLen]);

// Compresses `blocks` consecutive 64-byte blocks into the state (exposed for the benchmarks' peers
// and for callers that hash fixed layouts).
void sm3Compress(uint32_t state[8], const uint8_t* blocks, size_t nblocks);

}  // namespace sigvale::sm
