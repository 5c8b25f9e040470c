#pragma once
// The settings of one object server: where it listens, which page origins it serves, who may be
// asked about other origins, and the bounds that keep a browser-facing local service safe.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sigvale::platform::objsrv {

struct ServerSettings {
  uint16_t port = 0;                          // 0: any free port (the run file tells clients)
  std::vector<std::string> allowedOrigins;    // exact page origins served (none by default)
  // Read on every request and every call, so that a revoked origin is refused at once.
  std::function<std::vector<std::string>()> liveOrigins;
  // The dialog program that asks the user about an origin on neither list ("": refuse it).
  std::string approvalProgram;
  std::string displayName = "object server";  // names the server in that question
  bool ownUserOnly = true;                    // refuse peers of other users before reading a byte
  uint32_t idleExitMs = 5000;                 // delay before an unused server ends
  uint32_t maxConnections = 64;
  uint32_t maxHeaderBytes = 8 * 1024;
  uint32_t maxMessageBytes = 4 * 1024 * 1024;
  uint32_t headerTimeoutMs = 3000;            // the request line and headers must be in by then
  uint32_t handshakeTimeoutMs = 10000;        // HTTP request or WebSocket handshake
  uint32_t idleTimeoutMs = 5 * 60 * 1000;     // a connection that sends nothing is closed
};

}  // namespace sigvale::platform::objsrv

namespace sigvale::platform::objsrv {

// Reads the settings of the server whose executable file is named `serverName` from
// "Software\Sigvale\ObjectServers\<serverName>" of HKEY_LOCAL_MACHINE, then of
// HKEY_CURRENT_USER (the user's values win): DWORDs Port, IdleExitMs, MaxConnections,
// MaxHeaderBytes, MaxMessageBytes, HeaderTimeoutMs, HandshakeTimeoutMs, IdleTimeoutMs and the multi-string
// AllowedOrigins. Values that are missing keep `defaults`; the origin lists of both hives add up.
ServerSettings loadServerSettings(const std::string& serverName, ServerSettings defaults);

// The key below either hive that holds a server's settings.
std::u16string serverSettingsKey(const std::string& serverName);

}  // namespace sigvale::platform::objsrv
