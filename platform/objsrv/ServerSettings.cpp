/*
 * Builds a server's settings from the registry. The machine hive is read first and the user hive
 * second, and each DWORD found overwrites the running value, so a user value replaces a machine
 * one. AllowedOrigins strings are appended from both hives. A hive whose key cannot be opened is
 * skipped and changes nothing.
 */
#include "platform/objsrv/ServerSettings.h"

#include "platform/registry/Registry.h"
#include "platform/text/Utf.h"

namespace sigvale::platform::objsrv {

std::u16string serverSettingsKey(const std::string& serverName) {
  return u"Software\\Sigvale\\ObjectServers\\" + text::toU16(serverName);
}

static void readDword(const RegKey& k, std::u16string_view name, uint32_t& field) {
  DWORD v = 0;
  // Only a successful read overwrites `field`; on any other status the earlier value stays.
  if (k.getDword(name, v) == static_cast<LSTATUS>(ERROR_SUCCESS)) field = v;
}

ServerSettings loadServerSettings(const std::string& serverName, ServerSettings s) {
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    RegKey k;
    if (k.open(root, serverSettingsKey(serverName)) != static_cast<LSTATUS>(ERROR_SUCCESS)) continue;
    uint32_t port = s.port;
    readDword(k, u"Port", port);
    // A Port above 65535 would not fit the 16-bit field, so it is ignored and the earlier value
    // stays; e.g. 70000 leaves the default 0.
    if (port <= 65535) s.port = static_cast<uint16_t>(port);
    readDword(k, u"IdleExitMs", s.idleExitMs);
    readDword(k, u"MaxConnections", s.maxConnections);
    readDword(k, u"MaxHeaderBytes", s.maxHeaderBytes);
    readDword(k, u"MaxMessageBytes", s.maxMessageBytes);
    readDword(k, u"HeaderTimeoutMs", s.headerTimeoutMs);
    readDword(k, u"HandshakeTimeoutMs", s.handshakeTimeoutMs);
    readDword(k, u"IdleTimeoutMs", s.idleTimeoutMs);
    std::vector<std::u16string> origins;
    if (k.getMultiString(u"AllowedOrigins", origins) == static_cast<LSTATUS>(ERROR_SUCCESS)) {
      for (const auto& o : origins) s.allowedOrigins.push_back(text::toU8(o));
    }
  }
  return s;
}

}  // namespace sigvale::platform::objsrv
