#pragma once
// Who may talk to a loopback object server. Any page the user opens can reach 127.0.0.1, so
// the Host header (against DNS rebinding) and the Origin header (against foreign pages) are
// checked on every request and handshake.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sigvale::platform::objsrv {

// Exactly "127.0.0.1:PORT", "localhost:PORT" or "[::1]:PORT" with the server's own port.
bool hostAllowed(std::string_view host, uint16_t port);

// "http" or "https", host "localhost", "127.0.0.1" or "[::1]", optional port 1-65535 written
// without leading zeros, nothing else (no path, no user, no trailing dot).
bool isLoopbackOrigin(std::string_view origin);

class OriginPolicy {
 public:
  explicit OriginPolicy(std::vector<std::string> extraOrigins);
  // Loopback origins and the listed ones; "null" and "*" never, whatever the list says.
  bool allowed(std::string_view origin) const;

 private:
  std::vector<std::string> extra_;
};

}  // namespace sigvale::platform::objsrv
