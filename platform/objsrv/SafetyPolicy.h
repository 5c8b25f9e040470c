#pragma once
// Who may talk to a loopback object server. Any page the user opens can reach 127.0.0.1, so
// the Host header (against DNS rebinding) and the Origin header (against foreign pages) are
// checked on every request and handshake.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sigvale::platform::objsrv {

// Exactly "127.0.0.1:PORT", "localhost:PORT" or "[::1]:PORT" with the server's own port.
bool hostAllowed(std::string_view host, uint16_t port);

// Pages are served only from origins on a list: a loopback page is no better than another, as
// any local program (another user's too) can serve one.
class OriginPolicy {
 public:
  explicit OriginPolicy(std::vector<std::string> fixed,
                        std::function<std::vector<std::string>()> live = nullptr);
  // Exactly a listed origin; "null" and "*" never, whatever the lists say.
  bool allowed(std::string_view origin) const;

 private:
  std::vector<std::string> fixed_;
  std::function<std::vector<std::string>()> live_;
};

}  // namespace sigvale::platform::objsrv
