// The software engines' contexts: key containers of the current user kept in the user hive under
// Software\Sigvale\Crypto\Containers\<provider>\<container>, one value per key spec ("Key1" for
// AT_KEYEXCHANGE, "Key2" for AT_SIGNATURE: algorithm, flags, bit length, then the sealed private
// key) and the certificate stored with each key ("Cert1", "Cert2").
#include <openssl/crypto.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/crypto/Blobs.h"
#include "platform/crypto/CryptoApi.h"
#include "platform/crypto/Csp.h"
#include "platform/crypto/KeySeal.h"
#include "platform/crypto/SoftKeys.h"
#include "platform/registry/CaseFold.h"
#include "platform/registry/Registry.h"
#include "platform/text/Utf.h"

namespace sigvale::platform {

namespace {

// The root under HKEY_CURRENT_USER. Each provider has a subkey named after it, and its containers
// sit beneath that.
constexpr char16_t kContainersRoot[] = u"Software\\Sigvale\\Crypto\\Containers";
constexpr DWORD kFlagExportable = 1;
// The record begins with three little-endian 32-bit fields before the sealed bytes: algorithm at
// 0, flags at 4 and bit length at 8.
constexpr size_t kKeyRecordHeader = 12;

std::u16string providerPath(const ProviderInfo& p) { return std::u16string(kContainersRoot) + u"\\" + p.name; }

// Container names may hold any character; as registry key names '\' and '%' are escaped.
std::u16string containerKeyName(const std::u16string& name) {
  std::u16string out;
  for (char16_t c : name) {
    // Example: a%b\c is stored as a%25b%5Cc.
    if (c == u'%') {
      out += u"%25";
    } else if (c == u'\\') {
      out += u"%5C";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Reverses containerKeyName. Only %25 and %5C are decoded, so any other '%' sequence, such as %41,
// is kept as written.
std::u16string containerFromKeyName(const std::u16string& key) {
  std::u16string out;
  for (size_t i = 0; i < key.size(); ++i) {
    if (key[i] == u'%' && key.compare(i, 3, u"%25") == 0) {
      out.push_back(u'%');
      i += 2;
    } else if (key[i] == u'%' && key.compare(i, 3, u"%5C") == 0) {
      out.push_back(u'\\');
      i += 2;
    } else {
      out.push_back(key[i]);
    }
  }
  return out;
}

// AT_SIGNATURE selects Key2 and Cert2; every other spec selects Key1 and Cert1.
std::u16string keyValueName(DWORD spec) { return spec == AT_SIGNATURE ? u"Key2" : u"Key1"; }
std::u16string certValueName(DWORD spec) { return spec == AT_SIGNATURE ? u"Cert2" : u"Cert1"; }

// Decides which stored slot a new key takes. The listed signature algorithms, and AT_SIGNATURE
// itself, map to AT_SIGNATURE. Every other algorithm, including CALG_SM2_KEYX and CALG_SM2_OTHER2,
// maps to AT_KEYEXCHANGE.
DWORD specOfAlg(ALG_ID alg) {
  switch (alg) {
    case AT_SIGNATURE:
    case CALG_RSA_SIGN:
    case CALG_SM2_SIGN:
    case CALG_SM2_OTHER1:
      return AT_SIGNATURE;
    default:
      return AT_KEYEXCHANGE;
  }
}

std::u16string defaultContainerName() {
  const char* user = std::getenv("USER");
  // An unset or empty USER falls back to "default".
  return text::toU16(user && *user ? user : "default");
}

// A missing or deleted registry key becomes NTE_BAD_KEYSET; any other registry failure becomes
// NTE_FAIL.
DWORD fromRegistry(LSTATUS s) {
  if (s == ERROR_SUCCESS) return ERROR_SUCCESS;
  return s == ERROR_FILE_NOT_FOUND || s == ERROR_KEY_DELETED ? NTE_BAD_KEYSET : NTE_FAIL;
}

// What every key of one context shares: where it is kept and whether the PIN was given.
struct SessionState {
  ProviderInfo provider;
  std::u16string container;  // empty: verify-only context
  bool pinRequired = false;
  std::atomic<bool> pinVerified{false};  // set under the context's lock, read by key calls

  // This context is passed to both sealSecret and openSealed. It joins the case-folded provider
  // and container names, the key spec and the algorithm, separated by newlines. getUserKey
  // rebuilds it from the same fields, so names that differ only in case give the same context.
  std::string sealContext(DWORD spec, ALG_ID alg) const {
    return text::toU8(foldCase(provider.name)) + "\n" + text::toU8(foldCase(container)) + "\n" +
           std::to_string(spec) + "\n" + std::to_string(alg);
  }
  std::u16string containerPath() const { return providerPath(provider) + u"\\" + containerKeyName(container); }
  // Keys are locked only when the provider requires a PIN, and only until verifyPin succeeds on
  // this shared state.
  DWORD unlocked() const { return pinRequired && !pinVerified ? SCARD_W_CARD_NOT_AUTHENTICATED : ERROR_SUCCESS; }
};

// An ICspKey handed out by a session. It shares the session's state, so a PIN verified later also
// unlocks keys already handed out. spec_ is 0 for a key not kept in a container, which makes the
// certificate calls fail.
class SoftKey final : public ICspKey {
 public:
  SoftKey(std::shared_ptr<SessionState> state, std::unique_ptr<AsymKey> key, DWORD spec, bool exportable)
      : state_(std::move(state)), key_(std::move(key)), spec_(spec), exportable_(exportable) {}

  ALG_ID algId() const override { return key_->algId(); }
  DWORD bits() const override { return key_->bits(); }
  DWORD keySpec() const override { return spec_; }

  DWORD signHash(ALG_ID hashAlg, const std::vector<uint8_t>& digest, std::vector<uint8_t>& sig) override {
    DWORD s = state_->unlocked();
    if (s == ERROR_SUCCESS) s = key_->signHash(hashAlg, digest, sig);
    // When takeSignatureFault returns true for this provider, the low bit of the last signature
    // byte is flipped after a successful sign.
    if (s == ERROR_SUCCESS && !sig.empty() && takeSignatureFault(state_->provider.name)) sig.back() ^= 0x01;
    return s;
  }
  DWORD verifyHash(ALG_ID hashAlg, const std::vector<uint8_t>& digest, const std::vector<uint8_t>& sig) override {
    return key_->verifyHash(hashAlg, digest, sig);
  }
  DWORD decrypt(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) override {
    const DWORD s = state_->unlocked();
    return s != ERROR_SUCCESS ? s : key_->decrypt(in, out);
  }
  DWORD encrypt(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) override { return key_->encrypt(in, out); }
  DWORD exportPublic(std::vector<uint8_t>& blob) override {
    blob = key_->publicBlob();
    return ERROR_SUCCESS;
  }
  DWORD exportPrivate(std::vector<uint8_t>& blob) override {
    // Export needs both the exportable flag and a private half, and these are checked before the
    // PIN.
    if (!exportable_ || !key_->hasPrivate()) return NTE_BAD_KEY_STATE;
    const DWORD s = state_->unlocked();
    return s != ERROR_SUCCESS ? s : key_->privateBlob(blob);
  }
  DWORD setCertificate(const std::vector<uint8_t>& der) override {
    // Certificates are stored beside the key in the container's subkey. A key with spec 0, or any
    // key in a verify-only context, has nowhere to keep one.
    if (spec_ == 0 || state_->container.empty()) return NTE_BAD_KEY;
    RegKey k;
    LSTATUS s = k.open(HKEY_CURRENT_USER, state_->containerPath(), KEY_ALL_ACCESS);
    if (s == ERROR_SUCCESS) s = k.setBinary(certValueName(spec_), der.data(), der.size());
    return fromRegistry(s);
  }
  DWORD getCertificate(std::vector<uint8_t>& der) override {
    if (spec_ == 0 || state_->container.empty()) return NTE_NOT_FOUND;
    RegKey k;
    LSTATUS s = k.open(HKEY_CURRENT_USER, state_->containerPath());
    if (s == ERROR_SUCCESS) s = k.getBinary(certValueName(spec_), der);
    // A missing certificate value is NTE_NOT_FOUND, while a missing container stays
    // NTE_BAD_KEYSET.
    return s == ERROR_FILE_NOT_FOUND ? NTE_NOT_FOUND : fromRegistry(s);
  }

 private:
  std::shared_ptr<SessionState> state_;
  std::unique_ptr<AsymKey> key_;
  DWORD spec_;
  bool exportable_;
};

class SoftSession final : public ICspSession {
 public:
  explicit SoftSession(std::shared_ptr<SessionState> state) : state_(std::move(state)) {}

  const ProviderInfo& provider() const override { return state_->provider; }
  std::u16string container() const override { return state_->container; }

  // Loads the stored key of one spec. It reads the record and reuses the cached key when the bytes
  // are unchanged. Otherwise it unseals with this spec's and algorithm's context and rebuilds the
  // key through the provider's engine. Any unsealing or parsing failure gives NTE_BAD_KEYSET.
  DWORD getUserKey(DWORD keySpec, std::shared_ptr<ICspKey>& out) override {
    if (keySpec != AT_SIGNATURE && keySpec != AT_KEYEXCHANGE) return NTE_BAD_KEY;
    if (state_->container.empty()) return NTE_NO_KEY;
    RegKey k;
    LSTATUS s = k.open(HKEY_CURRENT_USER, state_->containerPath());
    if (s != ERROR_SUCCESS) return fromRegistry(s);
    std::vector<uint8_t> record;
    s = k.getBinary(keyValueName(keySpec), record);
    if (s == ERROR_FILE_NOT_FOUND) return NTE_NO_KEY;
    if (s != ERROR_SUCCESS || record.size() < kKeyRecordHeader) return NTE_FAIL;
    // The same stored record as last time: the key is already unsealed and loaded.
    Cached& cached = cache_[keySpec];
    // The whole record is compared, so a record that was rewritten in storage is loaded afresh
    // instead of being served from the cache.
    if (cached.key && cached.record == record) {
      out = cached.key;
      return ERROR_SUCCESS;
    }
    const ALG_ID alg = getLe32(record.data());
    const DWORD flags = getLe32(record.data() + 4);
    std::vector<uint8_t> sealed(record.begin() + kKeyRecordHeader, record.end());
    std::vector<uint8_t> secret;
    DWORD r = openSealed(sealed, state_->sealContext(keySpec, alg), secret);
    if (r != ERROR_SUCCESS) return NTE_BAD_KEYSET;
    std::unique_ptr<AsymKey> key;
    r = keyFromSecretForm(state_->provider.engine, alg, secret, key);
    // outdated is computed before the secret is wiped, because secretFormCurrent needs the secret.
    // The wipe comes before the failure return, so the secret is cleared on both paths.
    const bool outdated = r == ERROR_SUCCESS && !key->secretFormCurrent(secret);
    OPENSSL_cleanse(secret.data(), secret.size());
    if (r != ERROR_SUCCESS) return NTE_BAD_KEYSET;
    // Sealed in an older form: kept again in the current one, so later loads skip the derivation.
    // The old record still opens, so a failed rewrite changes nothing.
    if (outdated) {
      std::vector<uint8_t> fresh;
      if (sealRecord(*key, keySpec, flags & kFlagExportable, fresh) == ERROR_SUCCESS &&
          writeRecord(keySpec, fresh) == ERROR_SUCCESS) {
        record = std::move(fresh);
      }
    }
    out = std::make_shared<SoftKey>(state_, std::move(key), keySpec, (flags & kFlagExportable) != 0);
    // When the rewrite succeeded, the cache holds the new record, so the next load matches what is
    // stored.
    cached.record = std::move(record);
    cached.key = out;
    return ERROR_SUCCESS;
  }

  // CryptoAPI packs the key length into the upper 16 bits of flags. For example, 0x08000001 asks
  // for a 2048-bit exportable key.
  DWORD genKey(ALG_ID alg, DWORD flags, std::shared_ptr<ICspKey>& out) override {
    std::unique_ptr<AsymKey> key;
    const DWORD r = generateKey(state_->provider.engine, alg, flags >> 16, key);
    if (r != ERROR_SUCCESS) return r;
    return keep(std::move(key), flags & CRYPT_EXPORTABLE, out);
  }

  DWORD importKey(const std::vector<uint8_t>& blob, DWORD flags, std::shared_ptr<ICspKey>& out) override {
    std::unique_ptr<AsymKey> key;
    const DWORD r = keyFromBlob(state_->provider.engine, blob, key);
    if (r != ERROR_SUCCESS) return r;
    // A public-only key is not stored and gets spec 0. It can verify and encrypt but cannot hold a
    // certificate.
    if (!key->hasPrivate()) {
      out = std::make_shared<SoftKey>(state_, std::move(key), 0, false);
      return ERROR_SUCCESS;
    }
    return keep(std::move(key), flags & CRYPT_EXPORTABLE, out);
  }

  // isSet is not used. Success marks the shared state, which unlocks every key of this context.
  DWORD verifyPin(const std::string& pin) override {
    bool isSet = false;
    const DWORD r = checkProviderPin(state_->provider.name, pin, &isSet);
    if (r == ERROR_SUCCESS) state_->pinVerified = true;
    return r;
  }

  DWORD containerNames(std::vector<std::u16string>& out) override {
    RegKey k;
    const LSTATUS s = k.open(HKEY_CURRENT_USER, providerPath(state_->provider));
    // A missing provider subkey means no containers yet, so an empty list is returned rather than
    // an error.
    if (s == ERROR_FILE_NOT_FOUND) {
      out.clear();
      return ERROR_SUCCESS;
    }
    if (s != ERROR_SUCCESS) return NTE_FAIL;
    const DWORD r = fromRegistry(k.subKeyNames(out));
    // Stored subkey names are escaped and are decoded back into container names.
    for (auto& name : out) name = containerFromKeyName(name);
    return r;
  }

 private:
  // A key pair made or imported here: kept in the container under the key kind of its algorithm
  // (replacing an earlier key of that kind), or only in memory in a verify-only context.
  DWORD keep(std::unique_ptr<AsymKey> key, DWORD exportable, std::shared_ptr<ICspKey>& out) {
    const DWORD spec = specOfAlg(key->algId());
    if (state_->container.empty()) {
      out = std::make_shared<SoftKey>(state_, std::move(key), 0, exportable != 0);
      return ERROR_SUCCESS;
    }
    std::vector<uint8_t> record;
    DWORD r = sealRecord(*key, spec, exportable, record);
    // The key object is returned only after the record is written, so a failed seal or write hands
    // out nothing.
    if (r == ERROR_SUCCESS) r = writeRecord(spec, record);
    if (r != ERROR_SUCCESS) return r;
    out = std::make_shared<SoftKey>(state_, std::move(key), spec, exportable != 0);
    return ERROR_SUCCESS;
  }

  // The stored form of a key: algorithm, flags, bit length, then the sealed private material.
  DWORD sealRecord(const AsymKey& key, DWORD spec, DWORD exportable, std::vector<uint8_t>& record) const {
    std::vector<uint8_t> secret, sealed;
    DWORD r = key.secretForm(secret);
    if (r == ERROR_SUCCESS) r = sealSecret(secret, state_->sealContext(spec, key.algId()), sealed);
    // The plain secret is wiped whether or not sealing succeeded.
    OPENSSL_cleanse(secret.data(), secret.size());
    if (r != ERROR_SUCCESS) return r;
    record.clear();
    // The layout matches kKeyRecordHeader and is read back in getUserKey.
    putLe32(record, key.algId());
    putLe32(record, exportable ? kFlagExportable : 0);
    putLe32(record, key.bits());
    record.insert(record.end(), sealed.begin(), sealed.end());
    return ERROR_SUCCESS;
  }

  DWORD writeRecord(DWORD spec, const std::vector<uint8_t>& record) const {
    RegKey k;
    LSTATUS s = k.open(HKEY_CURRENT_USER, state_->containerPath(), KEY_ALL_ACCESS);
    if (s == ERROR_SUCCESS) s = k.setBinary(keyValueName(spec), record.data(), record.size());
    return fromRegistry(s);
  }

  struct Cached {
    std::vector<uint8_t> record;  // sealed, so nothing secret is kept here
    std::shared_ptr<ICspKey> key;
  };
  std::shared_ptr<SessionState> state_;
  Cached cache_[3];  // by key spec (1 and 2)
};

// Guards gTokenFactory, which setTokenCspFactory may replace while other threads read it.
std::mutex gTokenMutex;
CspAcquireFn gTokenFactory = acquireTokenCsp;

}  // namespace

// Builds a session for one provider and container. A verify-only context gets no container and
// rejects keyset creation or deletion. Otherwise the container is the given name or the default,
// and CRYPT_DELETEKEYSET removes it and returns no session.
DWORD acquireSoftCsp(const ProviderInfo& provider, const char16_t* container, DWORD flags,
                     std::unique_ptr<ICspSession>& out) {
  auto state = std::make_shared<SessionState>();
  state->provider = provider;
  // Called with an empty PIN only to learn whether the provider requires one; the return value is
  // ignored.
  checkProviderPin(provider.name, std::string(), &state->pinRequired);
  if (flags & CRYPT_VERIFYCONTEXT) {
    if (flags & (CRYPT_NEWKEYSET | CRYPT_DELETEKEYSET)) return NTE_BAD_FLAGS;
    out = std::make_unique<SoftSession>(std::move(state));
    return ERROR_SUCCESS;
  }
  state->container = container && *container ? std::u16string(container) : defaultContainerName();
  // The escaped name is measured, since that is what becomes the registry key name, limited to 255
  // characters. For example, 100 backslashes grow to 300 characters and are rejected.
  if (containerKeyName(state->container).size() > 255) {
    return NTE_BAD_KEYSET_PARAM;
  }
  if (flags & CRYPT_DELETEKEYSET) {
    const LSTATUS s = RegDeleteTreeW(HKEY_CURRENT_USER, state->containerPath().c_str());
    return s == ERROR_FILE_NOT_FOUND ? NTE_BAD_KEYSET : fromRegistry(s);
  }
  RegKey k;
  if (flags & CRYPT_NEWKEYSET) {
    // Created inside one transaction, so of two processes asking for the same new name one
    // gets NTE_EXISTS.
    HKEY raw = nullptr;
    DWORD disposition = 0;
    const LSTATUS s = RegCreateKeyExW(HKEY_CURRENT_USER, state->containerPath().c_str(), 0, KEY_ALL_ACCESS, &raw,
                                      &disposition);
    if (s != ERROR_SUCCESS) return fromRegistry(s);
    RegCloseKey(raw);
    // A container that already exists is not opened: it fails a new-keyset request.
    if (disposition != REG_CREATED_NEW_KEY) return NTE_EXISTS;
  } else {
    // Without CRYPT_NEWKEYSET the container must already exist; a missing one gives
    // NTE_BAD_KEYSET.
    const LSTATUS s = k.open(HKEY_CURRENT_USER, state->containerPath());
    if (s != ERROR_SUCCESS) return fromRegistry(s);
  }
  out = std::make_unique<SoftSession>(std::move(state));
  return ERROR_SUCCESS;
}

void setTokenCspFactory(CspAcquireFn factory) {
  std::lock_guard<std::mutex> lock(gTokenMutex);
  gTokenFactory = std::move(factory);
}

// Returns a copy taken under the lock, so the caller can keep using it after a concurrent
// replacement.
CspAcquireFn tokenCspFactory() {
  std::lock_guard<std::mutex> lock(gTokenMutex);
  return gTokenFactory;
}

}  // namespace sigvale::platform
