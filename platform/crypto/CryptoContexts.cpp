// Contexts and provider enumeration.
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstring>

#include "platform/crypto/CryptoApi.h"
#include "platform/crypto/CryptoHandles.h"
#include "platform/crypto/Providers.h"
#include "platform/text/Utf.h"

namespace sigvale::platform {

// Function-local statics, so each table is built on its first call and any source file may look up
// handles without depending on static initialisation order.
HandleTable<ProvObj>& provTable() {
  static HandleTable<ProvObj> t(0x10000);
  return t;
}
HandleTable<KeyObj>& keyTable() {
  static HandleTable<KeyObj> t(0x20000);
  return t;
}
HandleTable<HashObj>& hashTable() {
  static HandleTable<HashObj> t(0x30000);
  return t;
}

// Only the session-key bytes are wiped here; a key pair lives behind a shared ICspKey and is left
// to that object.
KeyObj::~KeyObj() { OPENSSL_cleanse(sym.data(), sym.size()); }

// Example with 5 bytes of data: pb null sets *pcb to 5 and succeeds; *pcb of 3 sets it to 5 and
// fails with ERROR_MORE_DATA; *pcb of 8 copies 5 bytes and sets *pcb to 5.
BOOL copyOut(const std::vector<uint8_t>& data, BYTE* pb, DWORD* pcb) {
  if (pcb == nullptr) return failWith(ERROR_INVALID_PARAMETER);
  const auto n = static_cast<DWORD>(data.size());
  if (pb == nullptr) {
    *pcb = n;
    return TRUE;
  }
  if (*pcb < n) {
    *pcb = n;
    return failWith(ERROR_MORE_DATA);
  }
  // The copy is skipped for empty data, so a vector with no storage is never handed to memcpy.
  if (n) std::memcpy(pb, data.data(), n);
  *pcb = n;
  return TRUE;
}

namespace {

// The provider to use: by name, or the first registered one of the type.
DWORD findProvider(const char16_t* name, DWORD type, ProviderInfo& out) {
  // A null name and an empty name both mean "choose by type".
  if (name != nullptr && *name != u'\0') {
    const DWORD r = readProvider(name, out);
    if (r != ERROR_SUCCESS) return r;
    // A named provider registered under another type is an error, never a fallback to some other
    // provider of the requested type.
    return out.type == type ? ERROR_SUCCESS : NTE_PROV_TYPE_NO_MATCH;
  }
  std::vector<std::u16string> names;
  if (providerNames(names) != ERROR_SUCCESS) return NTE_FAIL;
  for (const auto& n : names) {
    // Entries that fail to read are skipped, and the first match in providerNames order wins.
    if (readProvider(n, out) == ERROR_SUCCESS && out.type == type) return ERROR_SUCCESS;
  }
  return NTE_PROV_TYPE_NOT_DEF;
}

// The NUL is part of the output, so "ab" yields 3 bytes and the length reported to the caller
// counts it.
std::vector<uint8_t> utf8z(const std::u16string& s) {
  const std::string u = text::toU8(s);
  std::vector<uint8_t> out(u.begin(), u.end());
  out.push_back(0);
  return out;
}

}  // namespace

BOOL CryptAcquireContextW(HCRYPTPROV* phProv, const char16_t* pszContainer, const char16_t* pszProvider,
                          DWORD dwProvType, DWORD dwFlags) {
  if (phProv == nullptr) return failWith(ERROR_INVALID_PARAMETER);
  *phProv = 0;
  // Unknown flag bits are rejected before any registry access; *phProv was already zeroed, so
  // every failure leaves 0 in it.
  constexpr DWORD kKnownFlags =
      CRYPT_VERIFYCONTEXT | CRYPT_NEWKEYSET | CRYPT_DELETEKEYSET | CRYPT_MACHINE_KEYSET | CRYPT_SILENT | CRYPT_DEFAULT_CONTAINER_OPTIONAL;
  if (dwFlags & ~kKnownFlags) return failWith(NTE_BAD_FLAGS);
  ensureDefaultProviders();
  ProviderInfo info;
  DWORD r = findProvider(pszProvider, dwProvType, info);
  if (r != ERROR_SUCCESS) return failWith(r);
  std::unique_ptr<ICspSession> session;
  // Rsa and Sm2 providers go to the built-in CSP. Token providers need a factory to have been
  // installed, and when none is present NTE_PROVIDER_DLL_FAIL is returned.
  switch (info.engine) {
    case EngineKind::Rsa:
    case EngineKind::Sm2:
      r = acquireSoftCsp(info, pszContainer, dwFlags, session);
      break;
    case EngineKind::Token: {
      const CspAcquireFn token = tokenCspFactory();
      r = token ? token(info, pszContainer, dwFlags, session) : NTE_PROVIDER_DLL_FAIL;
      break;
    }
    default:
      r = NTE_PROVIDER_DLL_FAIL;
  }
  if (r != ERROR_SUCCESS) return failWith(r);
  // A delete has finished once the session call succeeds; no handle is made and *phProv stays 0.
  if (dwFlags & CRYPT_DELETEKEYSET) return TRUE;
  auto obj = std::make_shared<ProvObj>();
  obj->session = std::move(session);
  *phProv = provTable().add(std::move(obj));
  return TRUE;
}

BOOL CryptReleaseContext(HCRYPTPROV hProv, DWORD dwFlags) {
  if (dwFlags != 0) return failWith(NTE_BAD_FLAGS);
  return provTable().remove(hProv) ? TRUE : failWith(NTE_BAD_UID);
}

BOOL CryptGetProvParam(HCRYPTPROV hProv, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen, DWORD dwFlags) {
  auto prov = provTable().get(hProv);
  if (!prov) return failWith(NTE_BAD_UID);
  // The lock serialises session calls and also guards enumNames and enumPos.
  std::lock_guard<std::mutex> lock(prov->mu);
  switch (dwParam) {
    case PP_NAME:
      return copyOut(utf8z(prov->session->provider().name), pbData, pdwDataLen);
    case PP_CONTAINER:
      return copyOut(utf8z(prov->session->container()), pbData, pdwDataLen);
    case PP_PROVTYPE: {
      const DWORD t = prov->session->provider().type;
      std::vector<uint8_t> v(4);
      std::memcpy(v.data(), &t, 4);
      return copyOut(v, pbData, pdwDataLen);
    }
    case PP_ENUMCONTAINERS: {
      // The list is re-read on CRYPT_FIRST or while it is empty. For containers {A, B}:
      // CRYPT_FIRST gives A, then B, then ERROR_NO_MORE_ITEMS until CRYPT_FIRST is passed again.
      if ((dwFlags & CRYPT_FIRST) || prov->enumNames.empty()) {
        const DWORD r = prov->session->containerNames(prov->enumNames);
        if (r != ERROR_SUCCESS) return failWith(r);
        prov->enumPos = 0;
      }
      if (prov->enumPos >= prov->enumNames.size()) return failWith(ERROR_NO_MORE_ITEMS);
      const BOOL ok = copyOut(utf8z(prov->enumNames[prov->enumPos]), pbData, pdwDataLen);
      // The position moves only after a real copy, so a size query or a short buffer returns the
      // same name on the next call.
      if (ok && pbData != nullptr) ++prov->enumPos;
      return ok;
    }
    default:
      return failWith(NTE_BAD_TYPE);
  }
}

BOOL CryptSetProvParam(HCRYPTPROV hProv, DWORD dwParam, const BYTE* pbData, DWORD) {
  auto prov = provTable().get(hProv);
  if (!prov) return failWith(NTE_BAD_UID);
  if (dwParam != PP_SIGNATURE_PIN && dwParam != PP_KEYEXCHANGE_PIN) return failWith(NTE_BAD_TYPE);
  if (pbData == nullptr) return failWith(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> lock(prov->mu);
  // The PIN is read up to its NUL, and the copy is wiped whatever verifyPin returns.
  std::string pin(reinterpret_cast<const char*>(pbData));
  const DWORD r = prov->session->verifyPin(pin);
  OPENSSL_cleanse(pin.data(), pin.size());
  return r == ERROR_SUCCESS ? TRUE : failWith(r);
}

BOOL CryptEnumProvidersW(DWORD dwIndex, DWORD* pdwReserved, DWORD dwFlags, DWORD* pdwProvType,
                         char16_t* pszProvName, DWORD* pcbProvName) {
  if (pdwReserved != nullptr || dwFlags != 0) return failWith(NTE_BAD_FLAGS);
  if (pcbProvName == nullptr) return failWith(ERROR_INVALID_PARAMETER);
  ensureDefaultProviders();
  std::vector<std::u16string> names;
  // Names are re-read on every call, so an index refers to the current registry contents.
  if (providerNames(names) != ERROR_SUCCESS) return failWith(NTE_FAIL);
  if (dwIndex >= names.size()) return failWith(ERROR_NO_MORE_ITEMS);
  ProviderInfo info;
  // A damaged entry fails only for its own index; the caller can go on with dwIndex + 1.
  if (readProvider(names[dwIndex], info) != ERROR_SUCCESS) return failWith(NTE_FAIL);
  if (pdwProvType) *pdwProvType = info.type;
  // Bytes of UTF-16 including the terminator: "Abc" needs (3 + 1) * 2 = 8.
  const auto need = static_cast<DWORD>((info.name.size() + 1) * sizeof(char16_t));
  if (pszProvName == nullptr) {
    *pcbProvName = need;
    return TRUE;
  }
  if (*pcbProvName < need) {
    *pcbProvName = need;
    return failWith(ERROR_MORE_DATA);
  }
  std::memcpy(pszProvName, info.name.c_str(), need);
  *pcbProvName = need;
  return TRUE;
}

BOOL CryptGenRandom(HCRYPTPROV hProv, DWORD dwLen, BYTE* pbBuffer) {
  if (!provTable().get(hProv)) return failWith(NTE_BAD_UID);
  // A zero length succeeds even with a null buffer; only the handle is checked before this.
  if (dwLen == 0) return TRUE;
  if (pbBuffer == nullptr) return failWith(ERROR_INVALID_PARAMETER);
  // RAND_bytes returns 1 on success, and any other result becomes NTE_FAIL.
  return RAND_bytes(pbBuffer, static_cast<int>(dwLen)) == 1 ? TRUE : failWith(NTE_FAIL);
}

}  // namespace sigvale::platform
