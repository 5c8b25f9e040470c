/*
 * Keeps provider registrations in the machine registry hive, one subkey per provider name under
 * kProviderRoot. readProvider, registerProvider and unregisterProvider map that subkey to and from
 * ProviderInfo, and engineOf picks the engine from the SKF library path or the image path.
 * ensureDefaultProviders seeds the built-in list once per profile, guarded by a marker value and a
 * registry transaction. The same subkey can also hold a salted PBKDF2 PIN record and a signature
 * fault counter that takeSignatureFault counts down.
 */
#include "platform/crypto/Providers.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <mutex>

#include "platform/crypto/CryptoApi.h"
#include "platform/profile/Profile.h"
#include "platform/registry/CaseFold.h"
#include "platform/registry/Registry.h"

namespace sigvale::platform {

namespace {

constexpr char16_t kMarkerKey[] = u"SOFTWARE\\Sigvale\\Profile";
constexpr char16_t kMarkerValue[] = u"DefaultProviders";
constexpr char16_t kPinValue[] = u"PinCheck";
constexpr int kPinIterations = 20000;
constexpr size_t kPinSalt = 16, kPinDigest = 32;

std::u16string providerPath(const std::u16string& name) { return std::u16string(kProviderRoot) + u"\\" + name; }

// A non-empty SKF library path wins over the image path, so any registration naming one is a token
// provider, whatever its image path says.
EngineKind engineOf(const ProviderInfo& p) {
  if (!p.skfImagePath.empty()) return EngineKind::Token;
  if (p.imagePath == kRsaEngineImage) return EngineKind::Rsa;
  if (p.imagePath == kSm2EngineImage) return EngineKind::Sm2;
  return EngineKind::Unknown;
}

ProviderInfo builtin(const char16_t* name, DWORD type, const char16_t* image) {
  ProviderInfo p;
  p.name = name;
  p.type = type;
  p.imagePath = image;
  p.engine = engineOf(p);
  return p;
}

// Stops at the first failing write and returns its status. Its callers here run it inside a
// RegTransaction and commit only when it succeeds.
DWORD writeRegistration(const ProviderInfo& info) {
  RegKey k;
  LSTATUS s = k.create(HKEY_LOCAL_MACHINE, providerPath(info.name));
  if (s == ERROR_SUCCESS) s = k.setString(u"Image Path", info.imagePath);
  if (s == ERROR_SUCCESS) s = k.setDword(u"Type", info.type);
  if (s == ERROR_SUCCESS && !info.skfImagePath.empty()) s = k.setString(u"SKFImage Path", info.skfImagePath);
  return static_cast<DWORD>(s);
}

// PBKDF2-HMAC-SHA256 with 20000 iterations over the 16-byte salt gives a 32-byte digest.
bool pinDigest(const std::string& pin, const uint8_t* salt, uint8_t out[kPinDigest]) {
  return PKCS5_PBKDF2_HMAC(pin.data(), static_cast<int>(pin.size()), salt, static_cast<int>(kPinSalt), kPinIterations,
                           EVP_sha256(), static_cast<int>(kPinDigest), out) == 1;
}

}  // namespace

DWORD readProvider(const std::u16string& name, ProviderInfo& out) {
  // A name is one registry key, never a path below one.
  if (name.empty() || name.find(u'\\') != std::u16string::npos) return NTE_KEYSET_NOT_DEF;
  RegKey k;
  LSTATUS s = k.open(HKEY_LOCAL_MACHINE, providerPath(name));
  // Both a missing key and a name the registry rejects count as no such provider.
  if (s == ERROR_FILE_NOT_FOUND || s == ERROR_INVALID_PARAMETER) return NTE_KEYSET_NOT_DEF;
  if (s != ERROR_SUCCESS) return NTE_FAIL;
  // The registration's own spelling of the name, as enumeration shows it.
  out = ProviderInfo{};
  out.name = name;
  std::vector<std::u16string> names;
  // out.name takes the enumerated spelling that folds equal to the given name. If several fold
  // equal, the last one wins; a failed enumeration keeps the caller's spelling.
  if (providerNames(names) == ERROR_SUCCESS) {
    const std::u16string folded = foldCase(name);
    for (const auto& n : names) {
      if (foldCase(n) == folded) out.name = n;
    }
  }
  if (k.getDword(u"Type", out.type) != ERROR_SUCCESS) return NTE_FAIL;
  // Image Path is optional. Without it, and without an SKF path, the engine comes out Unknown.
  k.getString(u"Image Path", out.imagePath);
  if (k.getString(u"SKFImage Path", out.skfImagePath) != ERROR_SUCCESS) k.getString(u"SKFImagePath", out.skfImagePath);
  out.engine = engineOf(out);
  return ERROR_SUCCESS;
}

DWORD registerProvider(const ProviderInfo& info) {
  if (info.name.empty() || info.name.find(u'\\') != std::u16string::npos) return NTE_BAD_KEYSET_PARAM;
  RegTransaction tx(HKEY_LOCAL_MACHINE);
  if (tx.status() != ERROR_SUCCESS) return static_cast<DWORD>(tx.status());
  // The delete's status is ignored, so a new name registers too. It also drops any PinCheck or
  // SignatureFaults value the old entry held.
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, providerPath(info.name).c_str());  // a fresh entry, no stale values
  const DWORD s = writeRegistration(info);
  return s != ERROR_SUCCESS ? s : static_cast<DWORD>(tx.commit());
}

DWORD unregisterProvider(const std::u16string& name) {
  if (name.empty() || name.find(u'\\') != std::u16string::npos) return NTE_BAD_KEYSET_PARAM;
  const LSTATUS s = RegDeleteTreeW(HKEY_LOCAL_MACHINE, providerPath(name).c_str());
  return s == ERROR_FILE_NOT_FOUND ? NTE_KEYSET_NOT_DEF : static_cast<DWORD>(s);
}

DWORD providerNames(std::vector<std::u16string>& out) {
  out.clear();
  RegKey root;
  LSTATUS s = root.open(HKEY_LOCAL_MACHINE, kProviderRoot);
  // No provider root yet means an empty list, not an error.
  if (s == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (s == ERROR_SUCCESS) s = root.subKeyNames(out);
  return static_cast<DWORD>(s);
}

const std::vector<ProviderInfo>& defaultProviders() {
  static const std::vector<ProviderInfo> list{
      builtin(u"Microsoft Base Cryptographic Provider v1.0", PROV_RSA_FULL, kRsaEngineImage),
      builtin(u"Microsoft Strong Cryptographic Provider", PROV_RSA_FULL, kRsaEngineImage),
      builtin(u"Microsoft Enhanced Cryptographic Provider v1.0", PROV_RSA_FULL, kRsaEngineImage),
      builtin(u"Microsoft Enhanced RSA and AES Cryptographic Provider", PROV_RSA_AES, kRsaEngineImage),
      builtin(u"Sigvale SM2 Software Cryptographic Provider v1.0", PROV_RSA_FULL, kSm2EngineImage),
  };
  return list;
}

const std::vector<ProviderInfo>& namedVendorProviders() {
  static const std::vector<ProviderInfo> list = [] {
    std::vector<ProviderInfo> l{
        builtin(u"Tessaline Cryptographic Service Provider v1.0.0", PROV_RSA_FULL, kSm2EngineImage),
        builtin(u"Tessaline Cryptographic Provider(0301) v1.0", PROV_RSA_FULL, kSm2EngineImage),
        builtin(u"Brannock CSP for TWCX V5.0", PROV_RSA_FULL, kSm2EngineImage),
    };
    // A token CSP: register it with the SKF library path filled in.
    ProviderInfo token;
    token.name = u"QUILLON KeyNG CSP For Norka V2.0";
    token.type = PROV_RSA_FULL;
    // The token entry has no image or SKF path, so its engine is set directly; engineOf would rate
    // such an entry Unknown if it were read back from the registry.
    token.engine = EngineKind::Token;
    l.push_back(token);
    return l;
  }();
  return list;
}

void ensureDefaultProviders() {
  static std::mutex mu;
  // Caching by root lets a process that switches profiles still seed the new one. Any failure
  // leaves doneFor unchanged, so the next call tries again.
  static std::string doneFor;  // the profile root already checked by this process
  const std::string root = profileRootPath();
  std::lock_guard<std::mutex> lock(mu);
  if (root.empty() || root == doneFor) return;
  RegTransaction tx(HKEY_LOCAL_MACHINE);
  if (tx.status() != ERROR_SUCCESS) return;
  RegKey marker;
  DWORD done = 0;
  if (marker.create(HKEY_LOCAL_MACHINE, kMarkerKey) != ERROR_SUCCESS) return;
  // When the marker is already set, the root is only recorded in doneFor; nothing is rewritten.
  if (marker.getDword(kMarkerValue, done) == ERROR_SUCCESS && done == 1) {
    doneFor = root;
    return;
  }
  for (const auto& p : defaultProviders()) {
    if (writeRegistration(p) != ERROR_SUCCESS) return;
  }
  if (marker.setDword(kMarkerValue, 1) == ERROR_SUCCESS && tx.commit() == ERROR_SUCCESS) doneFor = root;
}

DWORD setProviderPin(const std::u16string& name, const std::string& pin) {
  RegKey k;
  LSTATUS s = k.open(HKEY_LOCAL_MACHINE, providerPath(name), KEY_ALL_ACCESS);
  if (s == ERROR_FILE_NOT_FOUND) return NTE_KEYSET_NOT_DEF;
  if (s != ERROR_SUCCESS) return static_cast<DWORD>(s);
  // An empty pin clears the record, and clearing one that was never set still succeeds.
  if (pin.empty()) {
    s = k.deleteValue(kPinValue);
    return s == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : static_cast<DWORD>(s);
  }
  // The stored record is the 16-byte salt followed by the 32-byte digest, 48 bytes in all.
  uint8_t rec[kPinSalt + kPinDigest];
  if (RAND_bytes(rec, kPinSalt) != 1 || !pinDigest(pin, rec, rec + kPinSalt)) return NTE_FAIL;
  return static_cast<DWORD>(k.setBinary(kPinValue, rec, sizeof rec));
}

DWORD checkProviderPin(const std::u16string& name, const std::string& pin, bool* pinIsSet) {
  if (pinIsSet) *pinIsSet = false;
  RegKey k;
  // A missing registration or record means no PIN is required, and *pinIsSet stays false.
  if (k.open(HKEY_LOCAL_MACHINE, providerPath(name)) != ERROR_SUCCESS) return ERROR_SUCCESS;
  std::vector<uint8_t> rec;
  if (k.getBinary(kPinValue, rec) != ERROR_SUCCESS) return ERROR_SUCCESS;
  if (pinIsSet) *pinIsSet = true;
  uint8_t digest[kPinDigest];
  // A record of any length but 48 bytes rejects every PIN.
  if (rec.size() != kPinSalt + kPinDigest || !pinDigest(pin, rec.data(), digest)) return SCARD_W_WRONG_CHV;
  return CRYPTO_memcmp(digest, rec.data() + kPinSalt, kPinDigest) == 0 ? ERROR_SUCCESS : SCARD_W_WRONG_CHV;
}

bool takeSignatureFault(const std::u16string& name) {
  DWORD left = 0;
  {
    // Most registrations have no such value: a plain read, no write lock.
    RegKey probe;
    if (probe.open(HKEY_LOCAL_MACHINE, providerPath(name)) != ERROR_SUCCESS ||
        probe.getDword(u"SignatureFaults", left) != ERROR_SUCCESS || left == 0) {
      return false;
    }
  }
  // The count is read again under the transaction because another process may have used it up
  // between the probe and here. Each damaged signature takes exactly one from it.
  RegTransaction tx(HKEY_LOCAL_MACHINE);
  RegKey k;
  if (tx.status() != ERROR_SUCCESS || k.open(HKEY_LOCAL_MACHINE, providerPath(name), KEY_ALL_ACCESS) != ERROR_SUCCESS ||
      k.getDword(u"SignatureFaults", left) != ERROR_SUCCESS || left == 0) {
    return false;
  }
  return k.setDword(u"SignatureFaults", left - 1) == ERROR_SUCCESS && tx.commit() == ERROR_SUCCESS;
}

}  // namespace sigvale::platform
