#pragma once
// What was worked out from a stored certificate's bytes, remembered by the SHA-256 of those bytes:
// parsing costs far more than hashing, and every lookup by identifier walks a whole store.
#include <openssl/sha.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace sigvale::platform {

template <typename T>
class StoredBytesMemo final {
 public:
  explicit StoredBytesMemo(size_t limit) : limit_(limit) {}

  // The answer for the stored bytes: remembered, or `compute()`; nullopt is not kept.
  std::optional<T> get(const uint8_t* stored, size_t len, const std::function<std::optional<T>()>& compute) {
    unsigned char md[SHA256_DIGEST_LENGTH];
    SHA256(stored, len, md);
    const std::string digest(reinterpret_cast<const char*>(md), sizeof md);
    {
      std::lock_guard<std::mutex> lock(mu_);
      const auto it = known_.find(digest);
      if (it != known_.end()) return it->second;
    }
    std::optional<T> answer = compute();
    if (!answer) return answer;
    std::lock_guard<std::mutex> lock(mu_);
    if (known_.size() >= limit_) known_.clear();
    known_.emplace(digest, *answer);
    return answer;
  }

 private:
  size_t limit_;
  std::mutex mu_;
  std::unordered_map<std::string, T> known_;
};

}  // namespace sigvale::platform
