#pragma once
// The byte buffer of every binary value of the legacy server: owned bytes and their count.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sigvale::legacy {

class BinData {
 public:
  BinData() = default;
  BinData(const void* data, size_t n) { assign(data, n); }

  const uint8_t* data() const { return bytes_.data(); }
  uint8_t* data() { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }

  void clear() { bytes_.clear(); }
  // Copies in exactly n bytes.
  void assign(const void* data, size_t n);
  // False (and unchanged) when the memory cannot be obtained; new bytes are zero.
  bool resize(size_t n);
  void zero();
  void reverse();
  bool operator==(const BinData& o) const { return bytes_ == o.bytes_; }
  bool operator!=(const BinData& o) const { return bytes_ != o.bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace sigvale::legacy
