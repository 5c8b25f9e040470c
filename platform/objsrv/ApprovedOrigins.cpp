/*
 * Keeps approved page origins in registry multi-string values and checks their form. Reads merge
 * both hives, each with the shared list before the server's own, and keep duplicates. Approving
 * writes only the user's shared list, while revoking walks the shared key and every subkey under
 * it in both hives.
 */
#include "platform/objsrv/ApprovedOrigins.h"

#include <algorithm>

#include "platform/objsrv/ServerSettings.h"
#include "platform/registry/Registry.h"
#include "platform/text/Utf.h"

namespace sigvale::platform::objsrv {

namespace {

constexpr char16_t kServersKey[] = u"Software\\Sigvale\\ObjectServers";
constexpr char16_t kValue[] = u"AllowedOrigins";

bool ok(LSTATUS s) { return s == static_cast<LSTATUS>(ERROR_SUCCESS); }

bool validPort(std::string_view digits) {
  // At most five digits and no leading zero, so the value cannot overflow uint32_t. "0" and "080"
  // fail at once, and "65536" passes the length test but fails the range test.
  if (digits.empty() || digits.size() > 5 || digits[0] == '0') return false;
  uint32_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  return v >= 1 && v <= 65535;
}

bool validHost(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {  // IPv6 literal
    // The shortest accepted literal is "[::]"; inside the brackets only lower-case hex digits,
    // colons and dots pass.
    if (host.back() != ']' || host.size() < 4) return false;
    return std::all_of(host.begin() + 1, host.end() - 1,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.'; });
  }
  if (host.front() == '.' || host.back() == '.' || host.front() == '-') return false;
  return std::all_of(host.begin(), host.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'; });
}

// A missing key or value adds nothing, and entries are appended to `out`, so several lists can be
// merged into one vector.
void readList(HKEY root, const std::u16string& key, std::vector<std::string>& out) {
  RegKey k;
  if (!ok(k.open(root, key))) return;
  std::vector<std::u16string> values;
  if (!ok(k.getMultiString(kValue, values))) return;
  for (const auto& v : values) out.push_back(text::toU8(v));
}

// Removes `origin` from the list at `key`; true when it was there.
bool removeFrom(HKEY root, const std::u16string& key, const std::u16string& origin) {
  RegKey k;
  if (!ok(k.open(root, key, KEY_ALL_ACCESS))) return false;
  std::vector<std::u16string> values;
  if (!ok(k.getMultiString(kValue, values))) return false;
  const auto before = values.size();
  // Removes every copy of the origin; when none was present the value is not rewritten.
  values.erase(std::remove(values.begin(), values.end(), origin), values.end());
  if (values.size() == before) return false;
  return ok(k.setMultiString(kValue, values));
}

}  // namespace

bool isWellFormedOrigin(std::string_view origin) {
  std::string_view rest;
  if (origin.substr(0, 7) == "http://") {
    rest = origin.substr(7);
  } else if (origin.substr(0, 8) == "https://") {
    rest = origin.substr(8);
  } else {
    return false;
  }
  // The port colon is the last one after an IPv6 literal's closing bracket.
  const size_t bracket = rest.rfind(']');
  // Searching from the closing bracket skips the colons inside an IPv6 literal. In "[::1]:8080"
  // the search starts at index 4 and finds the port colon at 5. Text with no colon is checked as a
  // host alone, and a path fails validHost on its slash.
  const size_t colon = rest.find(':', bracket == std::string_view::npos ? 0 : bracket);
  if (colon == std::string_view::npos) return validHost(rest);
  return validHost(rest.substr(0, colon)) && validPort(rest.substr(colon + 1));
}

std::vector<std::string> approvedOrigins(const std::string& serverName) {
  std::vector<std::string> out;
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    readList(root, kServersKey, out);
    if (!serverName.empty()) readList(root, serverSettingsKey(serverName), out);
  }
  return out;
}

std::vector<std::string> userApprovedOrigins() {
  std::vector<std::string> out;
  readList(HKEY_CURRENT_USER, kServersKey, out);
  return out;
}

bool approveOrigin(const std::string& origin) {
  if (!isWellFormedOrigin(origin)) return false;
  RegKey k;
  if (!ok(k.create(HKEY_CURRENT_USER, kServersKey))) return false;
  std::vector<std::u16string> values;
  // The result is ignored: a newly created key has no value yet, and the list then starts empty.
  k.getMultiString(kValue, values);
  const std::u16string o = text::toU16(origin);
  if (std::find(values.begin(), values.end(), o) != values.end()) return true;
  values.push_back(o);
  return ok(k.setMultiString(kValue, values));
}

bool revokeOrigin(const std::string& origin) {
  const std::u16string o = text::toU16(origin);
  bool found = false;
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    // removeFrom stays on the left of || so it still runs when an earlier list already held the
    // origin.
    found = removeFrom(root, kServersKey, o) || found;
    RegKey servers;
    if (!ok(servers.open(root, kServersKey))) continue;
    std::vector<std::u16string> names;
    servers.subKeyNames(names);
    // Closes the enumeration handle before each subkey is opened for writing.
    servers.reset();
    for (const auto& n : names) found = removeFrom(root, std::u16string(kServersKey) + u"\\" + n, o) || found;
  }
  return found;
}

}  // namespace sigvale::platform::objsrv
