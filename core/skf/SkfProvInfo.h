#pragma once
// SKF providers installed on the machine: a name and the path of its vendor library, found in
// the registry (CryptoAPI provider entries with an SKF image path) and in "zorskfprov.cfg"
// beside the core library. The list is read anew on every call.
#include <cstdint>
#include <string>
#include <vector>

namespace sigvale {

struct SkfProvInfo {
  std::u16string provName;  // compared exactly and case-sensitively
  std::u16string provPath;  // as found: not expanded, not checked
};

// Registry providers, then file providers; always 0.
uint32_t listSkfPorvInfo(std::vector<SkfProvInfo>& out);
// The first listed provider with exactly that name; 0xFFFFFFFF when none has it.
uint32_t getSkfProvInfoByName(const std::u16string& name, SkfProvInfo& out);

// The two sources on their own (appending), for callers that know where to look.
void appendRegistrySkfProviders(std::vector<SkfProvInfo>& out);
void appendFileSkfProviders(const std::u16string& cfgPath, std::vector<SkfProvInfo>& out);

// Name of the provider file beside the core library.
inline constexpr const char16_t* kSkfProviderFile = u"zorskfprov.cfg";

}  // namespace sigvale
