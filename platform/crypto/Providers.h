#pragma once
// Provider registrations: HKEY_LOCAL_MACHINE SOFTWARE\Microsoft\Cryptography\Defaults\Provider\<name>
// with "Type" (REG_DWORD), "Image Path" (REG_SZ: the engine, "builtin:rsa" or "builtin:sm2"; for
// a token CSP the library path is in "SKFImage Path" or, failing that, "SKFImagePath").
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

namespace sigvale::platform {

inline constexpr char16_t kProviderRoot[] = u"SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider";
inline constexpr char16_t kRsaEngineImage[] = u"builtin:rsa";
inline constexpr char16_t kSm2EngineImage[] = u"builtin:sm2";

enum class EngineKind { Rsa, Sm2, Token, Unknown };

struct ProviderInfo {
  std::u16string name;
  DWORD type = 0;
  std::u16string imagePath;
  std::u16string skfImagePath;  // empty unless a token CSP
  EngineKind engine = EngineKind::Unknown;
};

// Reads one registration; NTE_KEYSET_NOT_DEF when none has this name, NTE_FAIL when the entry is
// damaged (no Type, or a Type of the wrong kind).
DWORD readProvider(const std::u16string& name, ProviderInfo& out);

// Writes (or rewrites) a registration. Names holding a backslash are refused (NTE_BAD_KEYSET_PARAM).
DWORD registerProvider(const ProviderInfo& info);
DWORD unregisterProvider(const std::u16string& name);

// Registration names in enumeration order.
DWORD providerNames(std::vector<std::u16string>& out);

// The built-in providers a new profile starts with, registered once per profile (a marker in the
// machine hive records it, so a provider the user unregistered later stays away).
void ensureDefaultProviders();
const std::vector<ProviderInfo>& defaultProviders();

// The vendor providers the system recognises by name, on the software engines, so that their
// special cases can be exercised without the vendors' software.
const std::vector<ProviderInfo>& namedVendorProviders();

// Provider PIN: stored as a salted PBKDF2 digest in the registration ("PinCheck"). Empty pin
// removes it.
DWORD setProviderPin(const std::u16string& name, const std::string& pin);
// ERROR_SUCCESS when no PIN is set or it matches; SCARD_W_WRONG_CHV otherwise.
DWORD checkProviderPin(const std::u16string& name, const std::string& pin, bool* pinIsSet);

// Some vendor CSPs now and then return a signature that does not verify, and callers retry. A
// registration may carry "SignatureFaults" (REG_DWORD): that many of the provider's next
// signatures come out damaged, one fewer each time, so the retry paths can be exercised.
// takeSignatureFault is true when this signature is to be damaged (and counts it down).
bool takeSignatureFault(const std::u16string& name);

}  // namespace sigvale::platform
