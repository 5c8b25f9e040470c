#pragma once
// A hash object's state: MD5, SHA-1 and SHA-256 from OpenSSL, SM3 of our own.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win/WinTypes.h"

namespace sigvale::platform {

class HashState {
 public:
  virtual ~HashState() = default;
  // NTE_BAD_ALGID for an algorithm that is not a supported hash.
  static DWORD create(ALG_ID alg, std::unique_ptr<HashState>& out);

  ALG_ID alg() const { return alg_; }
  size_t size() const { return size_; }
  // NTE_BAD_HASH_STATE once the value was taken or set.
  DWORD update(const uint8_t* data, size_t n);
  // HP_HASHVAL: a value computed elsewhere (NTE_BAD_LEN when its length is not the hash's).
  DWORD setValue(const uint8_t* data, size_t n);
  // Finishes the hash on first call; later calls give the same value.
  DWORD value(std::vector<uint8_t>& out);

 protected:
  HashState(ALG_ID alg, size_t size) : alg_(alg), size_(size) {}
  virtual void absorb(const uint8_t* data, size_t n) = 0;
  virtual bool finish(uint8_t* out) = 0;

 private:
  ALG_ID alg_;
  size_t size_;
  bool done_ = false;
  std::vector<uint8_t> value_;
};

}  // namespace sigvale::platform
