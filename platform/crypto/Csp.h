#pragma once
// What a provider engine offers behind the CryptoAPI calls. The software engines (RSA, SM2)
// implement it in SoftCsp; a token CSP (a registration with "SKFImage Path") is served by the
// factory installed with setTokenCspFactory, which the software-token layer supplies. Hashes,
// session (symmetric) keys and the envelope unwrapping live above this interface and are shared.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/crypto/Providers.h"
#include "platform/win/WinTypes.h"

namespace sigvale::platform {

// One key pair of a context. Codes are last-error values (0 for success).
class ICspKey {
 public:
  virtual ~ICspKey() = default;
  virtual ALG_ID algId() const = 0;
  virtual DWORD bits() const = 0;
  virtual DWORD keySpec() const = 0;  // AT_SIGNATURE / AT_KEYEXCHANGE; 0 for a key kept nowhere
  // Digest of hashAlg in, signature in the provider's byte order out.
  virtual DWORD signHash(ALG_ID hashAlg, const std::vector<uint8_t>& digest, std::vector<uint8_t>& sig) = 0;
  virtual DWORD verifyHash(ALG_ID hashAlg, const std::vector<uint8_t>& digest, const std::vector<uint8_t>& sig) = 0;
  virtual DWORD decrypt(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) = 0;
  virtual DWORD encrypt(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) = 0;
  virtual DWORD exportPublic(std::vector<uint8_t>& blob) = 0;
  // NTE_BAD_KEY_STATE unless the key was made or imported with CRYPT_EXPORTABLE.
  virtual DWORD exportPrivate(std::vector<uint8_t>& blob) = 0;
  virtual DWORD setCertificate(const std::vector<uint8_t>& der) = 0;
  virtual DWORD getCertificate(std::vector<uint8_t>& der) = 0;
};

// One acquired context (a container, or none for a verify-only context).
class ICspSession {
 public:
  virtual ~ICspSession() = default;
  virtual const ProviderInfo& provider() const = 0;
  virtual std::u16string container() const = 0;  // empty for a verify-only context
  virtual DWORD getUserKey(DWORD keySpec, std::shared_ptr<ICspKey>& out) = 0;
  // Upper 16 bits of flags: bit length; CRYPT_EXPORTABLE honoured.
  virtual DWORD genKey(ALG_ID alg, DWORD flags, std::shared_ptr<ICspKey>& out) = 0;
  // A plain PUBLICKEYBLOB (a key kept nowhere) or PRIVATEKEYBLOB (kept in the container as the
  // key of the key kind its algorithm names).
  virtual DWORD importKey(const std::vector<uint8_t>& blob, DWORD flags, std::shared_ptr<ICspKey>& out) = 0;
  virtual DWORD verifyPin(const std::string& pin) = 0;
  virtual DWORD containerNames(std::vector<std::u16string>& out) = 0;
};

// Acquires a context of a provider: container null means the default container; flags are
// those of CryptAcquireContextW. With CRYPT_DELETEKEYSET `out` stays empty.
using CspAcquireFn = std::function<DWORD(const ProviderInfo& provider, const char16_t* container, DWORD flags,
                                         std::unique_ptr<ICspSession>& out)>;

// The software engines.
DWORD acquireSoftCsp(const ProviderInfo& provider, const char16_t* container, DWORD flags,
                     std::unique_ptr<ICspSession>& out);

// The token engine: contexts of a provider whose registration names an SKF library.
DWORD acquireTokenCsp(const ProviderInfo& provider, const char16_t* container, DWORD flags,
                      std::unique_ptr<ICspSession>& out);

// The token slot: acquireTokenCsp unless replaced (tests put doubles here); an empty factory
// makes token CSPs fail to acquire with NTE_PROVIDER_DLL_FAIL.
void setTokenCspFactory(CspAcquireFn factory);
CspAcquireFn tokenCspFactory();

}  // namespace sigvale::platform
