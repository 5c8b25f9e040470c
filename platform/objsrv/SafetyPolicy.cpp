/*
 * Checks the Host and Origin headers against the server's own loopback names and the origin lists.
 */
#include "platform/objsrv/SafetyPolicy.h"

#include <algorithm>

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
  const auto listed = [origin](const std::vector<std::string>& list) {
    return std::find(list.begin(), list.end(), origin) != list.end();
  };
  // The live list is fetched anew on each call, and only when the fixed list has no match.
  return listed(fixed_) || (live_ && listed(live_()));
}

}  // namespace sigvale::platform::objsrv
