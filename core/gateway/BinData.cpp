/*
 * Implements the owned byte buffer: one malloc block with a visible length and a capacity, freed
 * by clear. resize and append grow into a new block and copy the old bytes over, while shrinking
 * only lowers the length. assign refills the buffer, and the move operations hand the block over
 * and leave the source empty.
 */
#include "core/gateway/BinData.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace sigvale {

// The current block is freed before the other's block is taken over, and the other is emptied so
// its destructor frees nothing.
BinData& BinData::operator=(BinData&& other) noexcept {
  if (this != &other) {
    clear();
    buf_ = other.buf_;
    len_ = other.len_;
    cap_ = other.cap_;
    other.buf_ = nullptr;
    other.len_ = 0;
    other.cap_ = 0;
  }
  return *this;
}

void BinData::clear() {
  std::free(buf_);
  buf_ = nullptr;
  len_ = 0;
  cap_ = 0;
}

void BinData::adopt(void* p, uint32_t n) {
  clear();
  buf_ = static_cast<unsigned char*>(p);
  len_ = p ? n : 0;
  cap_ = len_;
}

bool BinData::resize(uint32_t n) {
  // Shrinking, or growing within capacity, keeps the block; bytes past the old length are not
  // cleared.
  if (n <= cap_) {
    len_ = n;
    return true;
  }
  auto* fresh = static_cast<unsigned char*>(std::malloc(n));
  if (fresh == nullptr) return false;
  if (len_ != 0) std::memcpy(fresh, buf_, len_);
  std::free(buf_);
  buf_ = fresh;
  len_ = n;
  cap_ = n;
  return true;
}

bool BinData::assign(const void* p, uint32_t n) {
  if (p == nullptr || n == 0) {
    clear();
    return true;
  }
  // When p is the buffer's own start, only the length changes, capped at the current length; for
  // example, assign(buf(), 10) on 4 bytes keeps 4.
  if (p == buf_) {  // self-assignment of a prefix
    len_ = std::min(n, len_);
    return true;
  }
  // The length is set to zero first, so a growing resize copies nothing from the old block.
  len_ = 0;  // the old bytes need not survive the resize
  if (!resize(n)) return false;
  std::memcpy(buf_, p, n);
  return true;
}

bool BinData::append(const void* p, uint32_t n) {
  if (n == 0) return true;
  const uint32_t old = len_;
  // Rejects a total length that wraps past 32 bits.
  if (old + n < old) return false;
  if (old + n > cap_) {
    // Capacity at least doubles, capped at the 32-bit limit; for example, 10 bytes in a 16-byte
    // block plus 10 more gives a 32-byte block.
    uint64_t want = std::max<uint64_t>(uint64_t(old) + n, uint64_t(cap_) * 2);
    want = std::min<uint64_t>(want, 0xFFFFFFFFu);
    auto* fresh = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(want)));
    if (fresh == nullptr) return false;
    if (old != 0) std::memcpy(fresh, buf_, old);
    std::free(buf_);
    buf_ = fresh;
    cap_ = static_cast<uint32_t>(want);
  }
  std::memcpy(buf_ + old, p, n);
  len_ = old + n;
  return true;
}

void BinData::zero() {
  if (len_ != 0) std::memset(buf_, 0, len_);
}

void BinData::reverse() { std::reverse(buf_, buf_ + len_); }

// Two empty buffers with null blocks compare unequal, because a null pointer on either side
// returns false.
bool BinData::equals(const void* p, uint32_t n) const {
  if (p == nullptr || buf_ == nullptr) return false;
  return n == len_ && std::memcmp(p, buf_, n) == 0;
}

}  // namespace sigvale
