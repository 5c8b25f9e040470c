#pragma once
// PINs of tokens, remembered for the process by the token's serial number so that a user is not
// asked again within 300 seconds of the last successful use. One entry per serial; entries are
// replaced, never removed. Guarded for hosts that call from several threads.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace sigvale {

class PinCache final {
 public:
  // Seconds since 1970-01-01 UTC.
  using Clock = std::function<int64_t()>;
  static constexpr int64_t kFreshSeconds = 300;

  explicit PinCache(Clock clock = {});
  ~PinCache();
  PinCache(const PinCache&) = delete;
  PinCache& operator=(const PinCache&) = delete;

  // True and the PIN when the serial's entry is at most 300 seconds old.
  bool get(const std::string& serial, std::string& pin) const;
  // Replaces the serial's entry, stamped now.
  void set(const std::string& serial, const std::string& pin);
  void setClock(Clock clock);

  // The process's cache.
  static PinCache& instance();

 private:
  struct Entry {
    std::string serial;
    std::string pin;
    int64_t stamp = 0;
  };
  int64_t now() const;

  mutable std::mutex mutex_;
  Clock clock_;
  std::vector<Entry> entries_;
};

}  // namespace sigvale
