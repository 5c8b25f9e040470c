#include "platform/objsrv/SafetyPolicy.h"

namespace sigvale::platform::objsrv {

bool hostAllowed(std::string_view host, uint16_t port) {
  const std::string p = ":" + std::to_string(port);
  for (const char* name : {"127.0.0.1", "localhost", "[::1]"}) {
    if (host == std::string(name) + p) return true;
  }
  return false;
}

OriginPolicy::OriginPolicy(std::vector<std::string> fixed, std::function<std::vector<std::string>()> live)
    : fixed_(std::move(fixed)), live_(std::move(live)) {}

bool OriginPolicy::allowed(std::string_view origin) const {
  if (origin.empty() || origin == "null" || origin == "*") return false;
  for (const auto& o : fixed_) {
    if (o == origin) return true;
  }
  if (live_) {
    for (const auto& o : live_()) {
      if (o == origin) return true;
    }
  }
  return false;
}

}  // namespace sigvale::platform::objsrv
