/*
 * Builds the list of SKF providers from two sources and looks providers up by name in that list.
 * Registry providers come from subkeys of the CryptoAPI provider root that carry an SKF image path
 * value. File providers come from numbered PROVNAME and PROVPATH pairs in a config file beside the
 * module. listSkfPorvInfo rebuilds the list on every call with registry entries first, and
 * getSkfProvInfoByName scans that fresh list, so a name found in both sources resolves to the
 * registry entry.
 */
#include "core/skf/SkfProvInfo.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/gateway/Config.h"
#include "core/gateway/ModuleState.h"
#include "core/gateway/ResultCodes.h"
#include "platform/registry/Registry.h"
#include "platform/text/Utf.h"

namespace sigvale {

namespace {

constexpr const char16_t* kProviderRoot = u"SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider";
constexpr uint32_t kNameBufferChars = 2048;
constexpr long kMaxFileProviders = 4096;

// A non-empty REG_SZ value; anything else (REG_EXPAND_SZ included) counts as unreadable.
bool readImagePath(const std::u16string& keyPath, const char16_t* valueName, std::u16string& out) {
  using namespace platform;
  RegKey key;
  if (key.open(HKEY_LOCAL_MACHINE, keyPath, KEY_QUERY_VALUE) != ERROR_SUCCESS) return false;
  DWORD type = REG_NONE;
  std::vector<uint8_t> data;
  if (key.getValue(valueName, type, data) != ERROR_SUCCESS || type != REG_SZ) return false;
  // Registry string data is little-endian UTF-16: bytes 2i and 2i+1 form unit i, and halving the
  // size drops an odd trailing byte.
  std::u16string text(data.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  // Even after trailing NULs are trimmed, an embedded NUL still ends the text, so data "a\0b\0\0"
  // yields "a".
  const size_t nul = text.find(u'\0');
  if (nul != std::u16string::npos) text.resize(nul);
  if (text.empty()) return false;
  out = std::move(text);
  return true;
}

// "num" as a positive decimal count; anything else gives 0.
long providerCount(const ConfigMap& cfg) {
  auto it = cfg.find("num");
  if (it == cfg.end() || it->second.empty()) return 0;
  char* end = nullptr;
  const long n = std::strtol(it->second.c_str(), &end, 10);
  // The end check rejects partial or non-positive numbers: "12x", "-3" and "0" all give 0, so no
  // file providers are read.
  if (*end != '\0' || n <= 0) return 0;
  return n;
}

std::u16string configValue(const ConfigMap& cfg, const std::string& key) {
  auto it = cfg.find(key);
  return it == cfg.end() ? std::u16string() : text::toU16(it->second);
}

}  // namespace

void appendRegistrySkfProviders(std::vector<SkfProvInfo>& out) {
  using namespace platform;
  RegKey root;
  if (root.open(HKEY_LOCAL_MACHINE, kProviderRoot, KEY_ENUMERATE_SUB_KEYS) != ERROR_SUCCESS) return;
  for (DWORD index = 0;; ++index) {
    char16_t name[kNameBufferChars] = {};
    DWORD chars = kNameBufferChars;
    // Enumeration stops at the first failure, which includes running out of subkeys. On success,
    // chars comes back as the name length without its NUL.
    if (RegEnumKeyExW(root.get(), index, name, &chars) != ERROR_SUCCESS) break;
    const std::u16string subKey(name, chars);
    const std::u16string keyPath = std::u16string(kProviderRoot) + u"\\" + subKey + u"\\";
    std::u16string path;
    // The spaced value name is tried before the unspaced one, and a subkey with neither is
    // skipped.
    if (!readImagePath(keyPath, u"SKFImage Path", path) && !readImagePath(keyPath, u"SKFImagePath", path)) continue;
    out.push_back({subKey, path});
  }
}

void appendFileSkfProviders(const std::u16string& cfgPath, std::vector<SkfProvInfo>& out) {
  const ConfigMap cfg = readConfigFile(cfgPath);
  // A hand-edited count in the billions would exhaust memory with empty entries: capped.
  const long count = std::min(providerCount(cfg), kMaxFileProviders);
  for (long i = 0; i < count; ++i) {
    const std::string suffix = "." + std::to_string(i);
    // A missing PROVNAME.i or PROVPATH.i becomes an empty string. The entry is still appended, so
    // entry i always comes from suffix i.
    out.push_back({configValue(cfg, "PROVNAME" + suffix), configValue(cfg, "PROVPATH" + suffix)});
  }
}

uint32_t listSkfPorvInfo(std::vector<SkfProvInfo>& out) {
  out.clear();
  appendRegistrySkfProviders(out);
  appendFileSkfProviders(moduleSibling(kSkfProviderFile), out);
  return rc::kOk;
}

uint32_t getSkfProvInfoByName(const std::u16string& name, SkfProvInfo& out) {
  std::vector<SkfProvInfo> list;
  listSkfPorvInfo(list);
  for (const SkfProvInfo& p : list) {
    if (p.provName == name) {
      out = p;
      return rc::kOk;
    }
  }
  return rc::kGenericFailure;
}

}  // namespace sigvale
