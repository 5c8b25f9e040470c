#pragma once
// Owned byte buffer for every binary value of the core library (decoded fields, certificates,
// signatures, cipher texts, file contents). Never shared: copies are explicit.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace sigvale {

class BinData final {
 public:
  BinData() = default;
  BinData(const void* p, uint32_t n) { assign(p, n); }
  explicit BinData(std::string_view bytes) { assign(bytes.data(), static_cast<uint32_t>(bytes.size())); }
  ~BinData() { clear(); }

  BinData(const BinData& other) { copyFrom(other); }
  BinData& operator=(const BinData& other) {
    if (this != &other) copyFrom(other);
    return *this;
  }
  BinData(BinData&& other) noexcept : buf_(other.buf_), len_(other.len_) {
    other.buf_ = nullptr;
    other.len_ = 0;
  }
  BinData& operator=(BinData&& other) noexcept;

  unsigned char* buf() { return buf_; }
  const unsigned char* buf() const { return buf_; }
  uint32_t len() const { return len_; }
  bool empty() const { return len_ == 0; }

  void clear();
  // Takes ownership of a malloc block without copying.
  void adopt(void* p, uint32_t n);
  // Resizes to n and copies the bytes in; false only when memory runs out.
  bool assign(const void* p, uint32_t n);
  // Grows into a new block keeping the old bytes in front (new tail not cleared),
  // or only shortens the visible length; false only when memory runs out.
  bool resize(uint32_t n);
  void zero();
  void reverse();
  bool equals(const void* p, uint32_t n) const;
  bool equals(const BinData& other) const { return equals(other.buf_, other.len_); }
  bool copyFrom(const BinData& other) { return assign(other.buf_, other.len_); }

  // Appends n bytes; false when memory runs out.
  bool append(const void* p, uint32_t n);

  std::string_view view() const {
    return std::string_view(reinterpret_cast<const char*>(buf_), len_);
  }
  std::vector<unsigned char> toVector() const {
    return std::vector<unsigned char>(buf_, buf_ + len_);
  }

 private:
  unsigned char* buf_ = nullptr;
  uint32_t len_ = 0;
  uint32_t cap_ = 0;  // size of the block behind buf_
};

}  // namespace sigvale
