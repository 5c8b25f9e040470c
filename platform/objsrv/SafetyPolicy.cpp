#include "platform/objsrv/SafetyPolicy.h"

namespace sigvale::platform::objsrv {

bool hostAllowed(std::string_view host, uint16_t port) {
  const std::string p = ":" + std::to_string(port);
  for (const char* name : {"127.0.0.1", "localhost", "[::1]"}) {
    if (host == std::string(name) + p) return true;
  }
  return false;
}

static bool validPort(std::string_view digits) {
  if (digits.empty() || digits.size() > 5 || digits[0] == '0') return false;
  uint32_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  return v >= 1 && v <= 65535;
}

bool isLoopbackOrigin(std::string_view origin) {
  std::string_view rest;
  if (origin.substr(0, 7) == "http://") {
    rest = origin.substr(7);
  } else if (origin.substr(0, 8) == "https://") {
    rest = origin.substr(8);
  } else {
    return false;
  }
  for (std::string_view host : {"localhost", "127.0.0.1", "[::1]"}) {
    if (rest.substr(0, host.size()) != host) continue;
    const std::string_view tail = rest.substr(host.size());
    if (tail.empty()) return true;
    return tail[0] == ':' && validPort(tail.substr(1));
  }
  return false;
}

OriginPolicy::OriginPolicy(std::vector<std::string> extraOrigins) : extra_(std::move(extraOrigins)) {}

bool OriginPolicy::allowed(std::string_view origin) const {
  if (origin.empty() || origin == "null" || origin == "*") return false;
  if (isLoopbackOrigin(origin)) return true;
  for (const auto& o : extra_) {
    if (o == origin) return true;
  }
  return false;
}

}  // namespace sigvale::platform::objsrv
