/*
 * Keeps one PIN per token serial behind a mutex, stamped with the clock at each store, and hands
 * it back only while its age is within kFreshSeconds; a PIN is overwritten with NULs before its
 * entry is dropped or the cache is destroyed.
 */
#include "core/skf/PinCache.h"

#include <algorithm>
#include <ctime>

namespace sigvale {

namespace {

void wipe(std::string& s) { std::fill(s.begin(), s.end(), '\0'); }

}  // namespace

PinCache::PinCache(Clock clock) : clock_(std::move(clock)) {}

PinCache::~PinCache() {
  for (Entry& e : entries_) wipe(e.pin);
}

PinCache& PinCache::instance() {
  static PinCache cache;
  return cache;
}

// With no clock given, the system time in seconds is used.
int64_t PinCache::now() const { return clock_ ? clock_() : static_cast<int64_t>(std::time(nullptr)); }

void PinCache::setClock(Clock clock) {
  std::lock_guard<std::mutex> lock(mutex_);
  clock_ = std::move(clock);
}

bool PinCache::get(const std::string& serial, std::string& pin) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Entry& e : entries_) {
    if (e.serial != serial) continue;
    // An entry stored at 1000 and read at 1300 has age 300 and is still returned; read at 1301 it
    // is refused.
    const int64_t age = now() - e.stamp;
    if (age > kFreshSeconds) return false;  // a stale entry stays until the next store replaces it
    pin = e.pin;
    return true;
  }
  return false;
}

void PinCache::set(const std::string& serial, const std::string& pin) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Removing the old entry before appending keeps one entry per serial, so the first match in get
  // is the only one.
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.serial == serial; });
  if (it != entries_.end()) {
    wipe(it->pin);
    entries_.erase(it);
  }
  entries_.push_back({serial, pin, now()});
}

}  // namespace sigvale
