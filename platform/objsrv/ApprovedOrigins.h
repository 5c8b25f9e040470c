#pragma once
// The page origins the user let use the object servers: the multi-string "AllowedOrigins" of
// Software\Sigvale\ObjectServers (the user's list, shared by both servers) and of each server's
// own key below it, in HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE. Read on every check, so that a
// revoked origin is refused at once.
#include <string>
#include <string_view>
#include <vector>

namespace sigvale::platform::objsrv {

// "scheme://host[:port]" as browsers send it: http or https, a lower-case host name or IP
// literal, a port 1-65535 without leading zeros; no path, user or trailing dot. "null" is not one.
bool isWellFormedOrigin(std::string_view origin);

// The shared list and the list of the server whose executable is named `serverName`.
std::vector<std::string> approvedOrigins(const std::string& serverName);
// The shared list of the user only (what "sigvale origins list" shows first).
std::vector<std::string> userApprovedOrigins();

// Adds to the user's shared list; false for an origin that is not well formed or when the
// registry cannot be written.
bool approveOrigin(const std::string& origin);
// Removes the origin from every list it is on (both hives, shared and per server); true when
// it was found somewhere.
bool revokeOrigin(const std::string& origin);

}  // namespace sigvale::platform::objsrv
