/*
 * Implements the certificate store calls on top of the registry, with two global tables under one
 * mutex: integer store handles mapped to StoreImpl, and contexts keyed by the address of their
 * public CERT_CONTEXT. A context owns a copy of its certificate entry, and the public fields point
 * into that copy. A shared pointer to its StoreImpl lets the context reach the registry after the
 * handle is closed. Changes to a stored certificate read, modify and write its Blob value inside a
 * registry transaction, and the in-memory copy changes only after the commit.
 */
#include "platform/certstore/CertStore.h"

#include <openssl/x509.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/certstore/CertBlob.h"
#include "platform/registry/Registry.h"

namespace sigvale::platform {

namespace {

constexpr char16_t kBlobValue[] = u"Blob";

struct StoreImpl {
  HKEY hive = nullptr;
  std::u16string certsPath;  // Software\Microsoft\SystemCertificates\<name>\Certificates
  bool readOnly = false;
};

using Snapshot = std::vector<RegKey::SubKeyValue>;

// pub.pbCertEncoded points into entry.der, so der must not be resized after publish. refs counts
// callers' references; the gContexts entry holds the object until refs reaches zero, and shared
// pointers from lookups may keep it alive a little longer.
struct CtxImpl {
  CERT_CONTEXT pub{};
  CertEntry entry;
  std::array<uint8_t, 20> thumb{};
  std::shared_ptr<StoreImpl> store;           // null outside any store
  std::shared_ptr<const Snapshot> snapshot;   // set for contexts handed out by enumeration
  size_t position = 0;                        // index of this context in the snapshot
  int refs = 1;
};

std::mutex gMutex;
std::unordered_map<uintptr_t, std::shared_ptr<StoreImpl>> gStores;
std::unordered_map<const CERT_CONTEXT*, std::shared_ptr<CtxImpl>> gContexts;
// Handles are counters cast to pointers and never dereferenced; each open takes the next value, so
// a closed handle's number is not handed out again.
uintptr_t gNextStore = 0x2000;

// Returns a shared copy so the object outlives a concurrent close or free while the caller still
// uses it.
std::shared_ptr<StoreImpl> findStore(HCERTSTORE h) {
  std::lock_guard<std::mutex> lock(gMutex);
  const auto it = gStores.find(reinterpret_cast<uintptr_t>(h));
  return it == gStores.end() ? nullptr : it->second;
}

std::shared_ptr<CtxImpl> findCtx(PCCERT_CONTEXT c) {
  std::lock_guard<std::mutex> lock(gMutex);
  const auto it = gContexts.find(c);
  return it == gContexts.end() ? nullptr : it->second;
}

// Linear search; gives null once the store's handle is closed, so a context published after
// CertCloseStore has no hCertStore.
HCERTSTORE storeHandleOf(const std::shared_ptr<StoreImpl>& s) {
  std::lock_guard<std::mutex> lock(gMutex);
  for (const auto& [h, impl] : gStores) {
    if (impl == s) return reinterpret_cast<HCERTSTORE>(h);
  }
  return nullptr;
}

PCCERT_CONTEXT publish(std::shared_ptr<CtxImpl> ctx) {
  ctx->thumb = sha1Thumbprint(ctx->entry.der);
  ctx->pub.dwCertEncodingType = X509_ASN_ENCODING;
  ctx->pub.pbCertEncoded = ctx->entry.der.data();
  ctx->pub.cbCertEncoded = static_cast<DWORD>(ctx->entry.der.size());
  // Resolved before taking gMutex because storeHandleOf locks it itself and std::mutex is not
  // recursive.
  ctx->pub.hCertStore = ctx->store ? storeHandleOf(ctx->store) : nullptr;
  std::lock_guard<std::mutex> lock(gMutex);
  PCCERT_CONTEXT p = &ctx->pub;
  gContexts.emplace(p, std::move(ctx));
  return p;
}

bool isCertificate(const BYTE* der, DWORD size) {
  const unsigned char* p = der;
  X509* x = d2i_X509(nullptr, &p, size);
  // Trailing bytes after the certificate make the input invalid.
  const bool ok = x != nullptr && p == der + size;
  X509_free(x);
  return ok;
}

BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// Reads the stored entry of `thumbHex`; ERROR_FILE_NOT_FOUND when the store does not hold it.
LSTATUS readEntry(const StoreImpl& s, const std::u16string& thumbHex, CertEntry& out) {
  RegKey k;
  LSTATUS st = k.open(s.hive, s.certsPath + u"\\" + thumbHex, KEY_READ);
  if (st != ERROR_SUCCESS) return st;
  std::vector<uint8_t> blob;
  if ((st = k.getBinary(kBlobValue, blob)) != ERROR_SUCCESS) return st;
  // A Blob that fails to parse is reported as ERROR_BADDB rather than as missing.
  return parseCertEntry(blob.data(), blob.size(), out) ? ERROR_SUCCESS : ERROR_BADDB;
}

LSTATUS writeEntry(const StoreImpl& s, const std::u16string& thumbHex, const CertEntry& entry) {
  RegKey k;
  LSTATUS st = k.create(s.hive, s.certsPath + u"\\" + thumbHex, KEY_ALL_ACCESS);
  if (st != ERROR_SUCCESS) return st;
  const auto blob = serializeCertEntry(entry);
  return k.setBinary(kBlobValue, blob.data(), blob.size());
}

std::shared_ptr<CtxImpl> makeStoreContext(const std::shared_ptr<StoreImpl>& s, CertEntry entry) {
  auto ctx = std::make_shared<CtxImpl>();
  ctx->entry = std::move(entry);
  ctx->store = s;
  return ctx;
}

}  // namespace

HCERTSTORE CertOpenStore(uintptr_t storeProvider, DWORD, uintptr_t, DWORD flags, const void* pvPara) {
  if (storeProvider != CERT_STORE_PROV_SYSTEM_W || pvPara == nullptr) {
    SetLastError(E_INVALIDARG);
    return nullptr;
  }
  const std::u16string name(static_cast<const char16_t*>(pvPara));
  // With both location bits set the value matches neither, so it is rejected like no bit at all.
  const DWORD location = flags & (CERT_SYSTEM_STORE_CURRENT_USER | CERT_SYSTEM_STORE_LOCAL_MACHINE);
  if (name.empty() || name.find(u'\\') != std::u16string::npos ||
      (location != CERT_SYSTEM_STORE_CURRENT_USER && location != CERT_SYSTEM_STORE_LOCAL_MACHINE)) {
    SetLastError(E_INVALIDARG);
    return nullptr;
  }
  auto s = std::make_shared<StoreImpl>();
  s->hive = location == CERT_SYSTEM_STORE_CURRENT_USER ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  s->certsPath = u"Software\\Microsoft\\SystemCertificates\\" + name + u"\\Certificates";
  s->readOnly = (flags & CERT_STORE_READONLY_FLAG) != 0;
  RegKey k;
  LSTATUS st = k.open(s->hive, s->certsPath, KEY_READ);
  // CREATE_NEW on an existing store fails with CRYPT_E_EXISTS; OPEN_EXISTING on a missing one
  // falls through with ERROR_FILE_NOT_FOUND as the last error.
  if (st == ERROR_FILE_NOT_FOUND && (flags & CERT_STORE_OPEN_EXISTING_FLAG) == 0) {
    // A read-only open does not create the key; enumeration then treats the missing key as an
    // empty store.
    st = s->readOnly ? ERROR_SUCCESS : k.create(s->hive, s->certsPath, KEY_ALL_ACCESS);
  } else if (st == ERROR_SUCCESS && (flags & CERT_STORE_CREATE_NEW_FLAG) != 0) {
    st = static_cast<LSTATUS>(CRYPT_E_EXISTS);
  }
  if (st != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(st));
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(gMutex);
  const uintptr_t h = gNextStore++;
  gStores.emplace(h, std::move(s));
  return reinterpret_cast<HCERTSTORE>(h);
}

BOOL CertCloseStore(HCERTSTORE store, DWORD) {
  // Contexts still held keep the store's data alive; the handle itself goes now.
  std::shared_ptr<StoreImpl> doomed;
  // doomed exists before the lock, so it is destroyed after the unlock and a last StoreImpl
  // reference is released outside the mutex.
  std::lock_guard<std::mutex> lock(gMutex);
  const auto it = gStores.find(reinterpret_cast<uintptr_t>(store));
  if (it == gStores.end()) return fail(ERROR_INVALID_HANDLE);
  doomed = std::move(it->second);
  gStores.erase(it);
  return TRUE;
}

PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE store, PCCERT_CONTEXT previous) {
  // The previous context is released whatever happens next, as the platform does.
  auto prev = previous ? findCtx(previous) : nullptr;
  // prev was looked up first so its snapshot and position survive even if this free drops the last
  // reference.
  if (previous != nullptr) CertFreeCertificateContext(previous);
  auto s = findStore(store);
  if (!s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::shared_ptr<const Snapshot> snap;
  size_t next = 0;
  if (previous != nullptr) {
    // A context made by creation, lookup or add has no snapshot and cannot continue a walk.
    if (!prev || !prev->snapshot) {
      SetLastError(E_INVALIDARG);
      return nullptr;
    }
    snap = prev->snapshot;
    next = prev->position + 1;
  } else {
    auto fresh = std::make_shared<Snapshot>();
    RegKey k;
    LSTATUS st = k.open(s->hive, s->certsPath, KEY_READ);
    // A missing Certificates key leaves the snapshot empty, ending the walk at once with
    // CRYPT_E_NOT_FOUND.
    if (st == ERROR_SUCCESS) st = k.subKeyValues(kBlobValue, *fresh);
    if (st != ERROR_SUCCESS && st != ERROR_FILE_NOT_FOUND) {
      SetLastError(static_cast<DWORD>(st));
      return nullptr;
    }
    snap = std::move(fresh);
  }
  for (; next < snap->size(); ++next) {
    const auto& row = (*snap)[next];
    CertEntry entry;
    if (row.type != REG_BINARY || !parseCertEntry(row.data.data(), row.data.size(), entry)) continue;  // skip damage
    auto ctx = makeStoreContext(s, std::move(entry));
    // Each context keeps the whole snapshot, so later calls resume at position + 1 without
    // rereading the registry; entries added or deleted meanwhile are not seen.
    ctx->snapshot = snap;
    ctx->position = next;
    return publish(std::move(ctx));
  }
  SetLastError(static_cast<DWORD>(CRYPT_E_NOT_FOUND));
  return nullptr;
}

PCCERT_CONTEXT CertCreateCertificateContext(DWORD, const BYTE* encoded, DWORD size) {
  if (encoded == nullptr || size == 0 || !isCertificate(encoded, size)) {
    SetLastError(CRYPT_E_ASN1_BADTAG);
    return nullptr;
  }
  auto ctx = std::make_shared<CtxImpl>();
  ctx->entry.der.assign(encoded, encoded + size);
  // No store: hCertStore stays null and property changes touch only this copy.
  return publish(std::move(ctx));
}

PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT c) {
  auto ctx = findCtx(c);
  if (!ctx) return nullptr;
  std::lock_guard<std::mutex> lock(gMutex);
  // The same pointer comes back, so every duplicate needs its own free.
  ++ctx->refs;
  return c;
}

BOOL CertFreeCertificateContext(PCCERT_CONTEXT c) {
  if (c == nullptr) return TRUE;
  // Declared before the lock so a context whose refs reach zero is destroyed after gMutex is
  // released.
  std::shared_ptr<CtxImpl> doomed;
  std::lock_guard<std::mutex> lock(gMutex);
  const auto it = gContexts.find(c);
  if (it == gContexts.end()) return fail(E_INVALIDARG);
  if (--it->second->refs == 0) {
    doomed = std::move(it->second);
    gContexts.erase(it);
  }
  return TRUE;
}

BOOL CertGetCertificateContextProperty(PCCERT_CONTEXT c, DWORD propId, void* pv, DWORD* pcb) {
  auto ctx = findCtx(c);
  if (!ctx || pcb == nullptr) return fail(E_INVALIDARG);
  std::vector<uint8_t> raw;
  DWORD need = 0;
  if (propId == CERT_SHA1_HASH_PROP_ID) {
    raw.assign(ctx->thumb.begin(), ctx->thumb.end());
    // The SHA-1 hash is always available, computed in publish rather than stored.
    need = 20;
  } else {
    const auto it = ctx->entry.props.find(propId);
    if (it == ctx->entry.props.end()) return fail(CRYPT_E_NOT_FOUND);
    raw = it->second;
    // For the key-provider property the size is that of the expanded structure plus both strings,
    // not of the stored bytes; zero means the stored form is damaged.
    need = propId == CERT_KEY_PROV_INFO_PROP_ID ? keyProvInfoBufferSize(raw) : static_cast<DWORD>(raw.size());
    if (propId == CERT_KEY_PROV_INFO_PROP_ID && need == 0) return fail(ERROR_INVALID_DATA);
  }
  if (pv == nullptr) {
    *pcb = need;
    return TRUE;
  }
  // Too small a buffer reports the needed size in *pcb and fails with ERROR_MORE_DATA, leaving pv
  // untouched.
  if (*pcb < need) {
    *pcb = need;
    return fail(ERROR_MORE_DATA);
  }
  *pcb = need;
  if (propId == CERT_KEY_PROV_INFO_PROP_ID) return expandKeyProvInfo(raw, pv) ? TRUE : fail(ERROR_INVALID_DATA);
  if (need) std::memcpy(pv, raw.data(), need);
  return TRUE;
}

BOOL CertSetCertificateContextProperty(PCCERT_CONTEXT c, DWORD propId, DWORD, const void* pvData) {
  auto ctx = findCtx(c);
  // Id 0, the certificate and the computed hash cannot be set.
  if (!ctx || propId == 0 || propId == CERT_CERT_PROP_ID || propId == CERT_SHA1_HASH_PROP_ID) {
    return fail(E_INVALIDARG);
  }
  std::vector<uint8_t> stored;
  if (pvData != nullptr) {
    if (propId == CERT_KEY_PROV_INFO_PROP_ID) {
      stored = encodeKeyProvInfo(*static_cast<const CRYPT_KEY_PROV_INFO*>(pvData));
    } else {
      const auto* blob = static_cast<const CRYPT_DATA_BLOB*>(pvData);
      // An empty blob with a null pointer is accepted and stores an empty property.
      if (blob->cbData && blob->pbData == nullptr) return fail(E_INVALIDARG);
      stored.assign(blob->pbData, blob->pbData + blob->cbData);
    }
  }
  auto apply = [&](CertEntry& e) {
    if (pvData == nullptr) {
      e.props.erase(propId);
    } else {
      e.props[propId] = stored;
    }
  };
  // For a store context the registry is written first; any failure returns before the in-memory
  // entry changes, so both stay in step.
  if (ctx->store) {
    if (ctx->store->readOnly) return fail(E_ACCESSDENIED);
    // Read, change and write back in one transaction so concurrent changes to other
    // properties of the same certificate are kept.
    RegTransaction tx(ctx->store->hive);
    if (tx.status() != ERROR_SUCCESS) return fail(static_cast<DWORD>(tx.status()));
    const std::u16string hex = thumbprintHex(ctx->thumb);
    CertEntry current;
    LSTATUS st = readEntry(*ctx->store, hex, current);
    if (st == ERROR_FILE_NOT_FOUND) return fail(CRYPT_E_NOT_FOUND);
    if (st != ERROR_SUCCESS) return fail(static_cast<DWORD>(st));
    apply(current);
    if ((st = writeEntry(*ctx->store, hex, current)) != ERROR_SUCCESS || (st = tx.commit()) != ERROR_SUCCESS) {
      return fail(static_cast<DWORD>(st));
    }
  }
  std::lock_guard<std::mutex> lock(gMutex);
  apply(ctx->entry);
  return TRUE;
}

DWORD CertEnumCertificateContextProperties(PCCERT_CONTEXT c, DWORD previousPropId) {
  auto ctx = findCtx(c);
  if (!ctx) return 0;
  std::lock_guard<std::mutex> lock(gMutex);
  // upper_bound gives the first id above previousPropId in the ordered map: with ids 2 and 11, 0
  // gives 2, 2 gives 11 and 11 gives 0.
  const auto it = ctx->entry.props.upper_bound(previousPropId);
  return it == ctx->entry.props.end() ? 0 : it->first;
}

BOOL CertAddCertificateContextToStore(HCERTSTORE store, PCCERT_CONTEXT c, DWORD disposition,
                                      PCCERT_CONTEXT* storeContext) {
  if (storeContext) *storeContext = nullptr;
  auto s = findStore(store);
  auto ctx = findCtx(c);
  // Dispositions 1 to 5 are accepted; ADD_ALWAYS (4) takes the replace branch.
  if (!s || !ctx || disposition < CERT_STORE_ADD_NEW || disposition > CERT_STORE_ADD_REPLACE_EXISTING_INHERIT_PROPERTIES) {
    return fail(E_INVALIDARG);
  }
  if (s->readOnly) return fail(E_ACCESSDENIED);
  CertEntry incoming;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    // Copied under gMutex because CertSetCertificateContextProperty changes the entry under the
    // same lock.
    incoming = ctx->entry;
  }
  const std::u16string hex = thumbprintHex(ctx->thumb);
  // The transaction spans the existence check and the write, so the disposition is decided on the
  // state that gets overwritten.
  RegTransaction tx(s->hive);
  if (tx.status() != ERROR_SUCCESS) return fail(static_cast<DWORD>(tx.status()));
  CertEntry existing;
  LSTATUS st = readEntry(*s, hex, existing);
  const bool exists = st == ERROR_SUCCESS;
  if (!exists && st != ERROR_FILE_NOT_FOUND) return fail(static_cast<DWORD>(st));
  CertEntry result = incoming;
  if (exists) {
    switch (disposition) {
      case CERT_STORE_ADD_NEW:
        return fail(CRYPT_E_EXISTS);
      case CERT_STORE_ADD_USE_EXISTING:
        // The stored copy stays; it only gains properties it does not have yet.
        result = existing;
        for (const auto& [id, bytes] : incoming.props) result.props.emplace(id, bytes);
        break;
      case CERT_STORE_ADD_REPLACE_EXISTING_INHERIT_PROPERTIES:
        // Incoming properties win; stored ones fill only ids the incoming copy lacks.
        for (const auto& [id, bytes] : existing.props) result.props.emplace(id, bytes);
        break;
      default:  // replace, always
        break;
    }
  }
  if ((st = writeEntry(*s, hex, result)) != ERROR_SUCCESS || (st = tx.commit()) != ERROR_SUCCESS) {
    return fail(static_cast<DWORD>(st));
  }
  // The returned context is a new one holding the written entry, separate from c, with its own
  // reference the caller must free.
  if (storeContext) *storeContext = publish(makeStoreContext(s, std::move(result)));
  return TRUE;
}

BOOL CertAddEncodedCertificateToStore(HCERTSTORE store, DWORD encodingType, const BYTE* encoded, DWORD size,
                                      DWORD disposition, PCCERT_CONTEXT* storeContext) {
  PCCERT_CONTEXT c = CertCreateCertificateContext(encodingType, encoded, size);
  if (c == nullptr) return FALSE;
  const BOOL ok = CertAddCertificateContextToStore(store, c, disposition, storeContext);
  // The add's error is saved across the free and restored so the caller sees it.
  const DWORD err = GetLastError();
  CertFreeCertificateContext(c);
  SetLastError(err);
  return ok;
}

BOOL CertDeleteCertificateFromStore(PCCERT_CONTEXT c) {
  auto ctx = findCtx(c);
  // Freed first, but the local shared pointer keeps the thumbprint readable for the deletion.
  CertFreeCertificateContext(c);
  if (!ctx || !ctx->store) return fail(E_INVALIDARG);
  if (ctx->store->readOnly) return fail(E_ACCESSDENIED);
  RegKey certs;
  LSTATUS st = certs.open(ctx->store->hive, ctx->store->certsPath, KEY_ALL_ACCESS);
  // Removes the certificate's whole subkey; other contexts of it keep their in-memory copies.
  if (st == ERROR_SUCCESS) st = certs.deleteTree(thumbprintHex(ctx->thumb));
  if (st == ERROR_FILE_NOT_FOUND) return fail(CRYPT_E_NOT_FOUND);
  return st == ERROR_SUCCESS ? TRUE : fail(static_cast<DWORD>(st));
}

PCCERT_CONTEXT CertFindCertificateByThumbprint(HCERTSTORE store, const BYTE thumbprint[20]) {
  auto s = findStore(store);
  if (!s || thumbprint == nullptr) {
    SetLastError(E_INVALIDARG);
    return nullptr;
  }
  std::array<uint8_t, 20> t{};
  std::memcpy(t.data(), thumbprint, 20);
  CertEntry entry;
  // Opens the subkey named by the hex thumbprint directly, without walking the store.
  const LSTATUS st = readEntry(*s, thumbprintHex(t), entry);
  if (st != ERROR_SUCCESS) {
    SetLastError(st == ERROR_FILE_NOT_FOUND ? CRYPT_E_NOT_FOUND : static_cast<DWORD>(st));
    return nullptr;
  }
  // publish recomputes the thumbprint from the stored certificate rather than keeping the one
  // asked for.
  return publish(makeStoreContext(s, std::move(entry)));
}

}  // namespace sigvale::platform
