/*
 * Wraps the current user's CryptoAPI system stores for the legacy handlers. Each call opens its
 * store through openStore and walks it with CertEnumCertificatesInStore. recordFromContext turns a
 * wanted context into a StoreCertInfo by joining the parsed certificate from parsedOf with the key
 * place from readKeyPlace. Stores and added contexts are held by unique_ptr deleters, so every
 * return path closes or frees them. The parse memo is the only state kept between calls.
 */
#include "legacy/store/StoreAccess.h"

#include <memory>

#include "platform/certstore/CertStore.h"
#include "platform/certstore/StoredBytesMemo.h"
#include "platform/crypto/CryptoApi.h"
#include "platform/text/Utf.h"

namespace sigvale::legacy {

using namespace sigvale::platform;

namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
// This is the capacity handed to the memo of parsed certificates.
constexpr size_t kParsedLimit = 1024;

struct StoreCloser {
  void operator()(CertStoreHandle* s) const { CertCloseStore(s, 0); }
};
using StorePtr = std::unique_ptr<CertStoreHandle, StoreCloser>;

struct ContextFree {
  void operator()(const CERT_CONTEXT* c) const { CertFreeCertificateContext(c); }
};
using ContextPtr = std::unique_ptr<const CERT_CONTEXT, ContextFree>;

StorePtr openStore(const std::u16string& name, bool readOnly) {
  DWORD flags = CERT_SYSTEM_STORE_CURRENT_USER;
  if (readOnly) flags |= CERT_STORE_READONLY_FLAG;
  // Without the read-only flag a missing system store is created, which addCertWithKey relies on.
  // A failed open yields an empty pointer.
  return StorePtr(CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, flags, name.c_str()));
}

Bytes derOf(PCCERT_CONTEXT ctx) { return Bytes(ctx->pbCertEncoded, ctx->pbCertEncoded + ctx->cbCertEncoded); }

// A stored certificate parsed, with its identifier (of its DER as parsed, not of the stored
// bytes). Parsed once per distinct stored bytes: every lookup walks the whole store, and copies
// of a Cert share the parsed certificate.
struct ParsedCert {
  Cert cert;
  std::u16string id;
};

ParsedCert parsedOf(PCCERT_CONTEXT ctx) {
  // There is one memo for the process, keyed by the stored bytes, so a certificate met in several
  // stores or lookups is parsed once.
  static auto* memo = new StoredBytesMemo<ParsedCert>(kParsedLimit);
  return memo
      ->get(ctx->pbCertEncoded, ctx->cbCertEncoded,
            [ctx]() -> std::optional<ParsedCert> {
              ParsedCert p;
              if (!p.cert.init(derOf(ctx))) return std::nullopt;
              p.id = text::toU16(p.cert.getCertId());
              return p;
            })
      .value_or(ParsedCert{});
}

// The key-provider property; false (and out untouched) when the certificate has none.
bool readKeyPlace(PCCERT_CONTEXT ctx, KeyPlace& out) {
  DWORD size = 0;
  if (!CertGetCertificateContextProperty(ctx, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size) || size == 0) return false;
  // The size is rounded up to whole uint64_t words: 45 bytes gives 6 words, which is 48 bytes.
  std::vector<uint64_t> buf((size + 7) / 8);  // aligned for the structure at its start
  if (!CertGetCertificateContextProperty(ctx, CERT_KEY_PROV_INFO_PROP_ID, buf.data(), &size)) return false;
  const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buf.data());
  // The strings point into buf, so they are copied out before buf is freed. A null pointer gives
  // an empty name.
  out.provName = info->pwszProvName ? std::u16string(info->pwszProvName) : std::u16string();
  out.container = info->pwszContainerName ? std::u16string(info->pwszContainerName) : std::u16string();
  out.provType = info->dwProvType;
  out.keySpec = info->dwKeySpec;
  return true;
}

StoreCertInfo recordFromContext(PCCERT_CONTEXT ctx, const std::u16string& storeName) {
  StoreCertInfo r;
  ParsedCert parsed = parsedOf(ctx);
  r.cert = std::move(parsed.cert);
  r.certID = r.cert.empty() ? std::u16string() : std::move(parsed.id);
  r.certStoreName = storeName;
  KeyPlace place;
  if (readKeyPlace(ctx, place)) {
    r.keyStoreName = place.provName;
    r.keyStoreType = place.provType;
    r.certContainerName = place.container;
    r.certKeySpec = place.keySpec;
  }
  return r;
}

}  // namespace

StoreCertInfo recordOf(const Cert& cert) {
  StoreCertInfo r;
  r.cert = cert;
  r.certID = cert.empty() ? std::u16string() : text::toU16(cert.getCertId());
  return r;
}

void listStoreCerts(const std::u16string& storeName, std::vector<StoreCertInfo>& out) {
  out.clear();
  StorePtr store = openStore(storeName, true);
  if (!store) return;
  // Each enumeration call frees the context passed to it, so the loop frees nothing itself and
  // ends when null comes back.
  for (PCCERT_CONTEXT ctx = CertEnumCertificatesInStore(store.get(), nullptr); ctx != nullptr;
       ctx = CertEnumCertificatesInStore(store.get(), ctx)) {
    out.push_back(recordFromContext(ctx, storeName));
  }
}

bool findCertById(const std::vector<std::u16string>& storeNames, const std::u16string& certId, StoreCertInfo& out) {
  for (const std::u16string& name : storeNames) {
    StorePtr store = openStore(name, true);
    if (!store) continue;
    for (PCCERT_CONTEXT ctx = CertEnumCertificatesInStore(store.get(), nullptr); ctx != nullptr;
         ctx = CertEnumCertificatesInStore(store.get(), ctx)) {
      // An empty identifier never matches. On a match the walk stops early, so the current context
      // is freed here, because no further enumeration call will free it.
      if (!certId.empty() && parsedOf(ctx).id == certId) {
        out = recordFromContext(ctx, name);
        CertFreeCertificateContext(ctx);
        return true;
      }
    }
  }
  return false;
}

bool findCert(const std::vector<std::u16string>& storeNames, const Cert& cert, StoreCertInfo& out) {
  return !cert.empty() && findCertById(storeNames, text::toU16(cert.getCertId()), out);
}

bool deleteCert(const std::u16string& storeName, const StoreCertInfo& record, [[maybe_unused]] bool withKey) {
  StorePtr store = openStore(storeName, false);
  if (!store) return false;
  for (PCCERT_CONTEXT ctx = CertEnumCertificatesInStore(store.get(), nullptr); ctx != nullptr;
       ctx = CertEnumCertificatesInStore(store.get(), ctx)) {
    // A record without an identifier deletes nothing, and the call returns false.
    if (record.certID.empty() || parsedOf(ctx).id != record.certID) continue;
    // With or without withKey the key stays in its container: other certificates (an encryption
    // certificate sharing the container, a renewal) may still need it.
    // The delete call frees the context it is given; the enumeration ends here.
    return CertDeleteCertificateFromStore(ctx) != FALSE;
  }
  return false;
}

bool listProviders(std::vector<CspDevInfo>& out) {
  out.clear();
  for (DWORD index = 0;; ++index) {
    DWORD type = 0;
    DWORD bytes = 0;
    if (!CryptEnumProvidersW(index, nullptr, 0, &type, nullptr, &bytes)) {
      // An index whose provider fails to report is skipped. Any other failure ends the walk and is
      // judged after the loop.
      if (GetLastError() == NTE_FAIL) continue;
      break;
    }
    // bytes counts the name with its terminator. For example, 20 bytes gives a buffer of 11 units,
    // which is trimmed to the 9 before the first zero.
    std::u16string name(bytes / sizeof(char16_t) + 1, u'\0');
    DWORD cap = static_cast<DWORD>(name.size() * sizeof(char16_t));
    if (!CryptEnumProvidersW(index, nullptr, 0, &type, name.data(), &cap)) {
      if (GetLastError() == NTE_FAIL) continue;
      break;
    }
    name.resize(std::u16string(name.c_str()).size());
    out.push_back({name, type});
  }
  const DWORD last = GetLastError();
  // The loop ends only on a failed call, so this is that call's error. Running out of entries or a
  // short buffer counts as success.
  return last == ERROR_NO_MORE_ITEMS || last == ERROR_MORE_DATA;
}

bool addCertWithKey(const std::u16string& storeName, const Cert& cert, const KeyPlace& key) {
  StorePtr store = openStore(storeName, false);
  if (!store || cert.empty()) return false;
  const Bytes der = cert.getDer();
  PCCERT_CONTEXT added = nullptr;
  if (!CertAddEncodedCertificateToStore(store.get(), kEncoding, der.data(), static_cast<DWORD>(der.size()),
                                        CERT_STORE_ADD_REPLACE_EXISTING, &added)) {
    return false;
  }
  // This frees the added context on every return. The property is set on this context, which is
  // the copy held in the store.
  ContextPtr hold(added);
  // CRYPT_KEY_PROV_INFO takes non-const wide strings, so the names are copied into local buffers
  // that live until the property is set.
  std::u16string container = key.container;
  std::u16string provName = key.provName;
  CRYPT_KEY_PROV_INFO info{};
  info.pwszContainerName = container.data();
  info.pwszProvName = provName.data();
  info.dwProvType = key.provType;
  info.dwFlags = 0;
  info.cProvParam = 0;
  info.rgProvParam = nullptr;
  info.dwKeySpec = key.keySpec;
  // When this fails, the certificate stays in the store without its key link.
  return CertSetCertificateContextProperty(added, CERT_KEY_PROV_INFO_PROP_ID, 0, &info) != FALSE;
}

bool addCertKeepExisting(const std::u16string& storeName, const Cert& cert) {
  StorePtr store = openStore(storeName, false);
  if (!store || cert.empty()) return false;
  const Bytes der = cert.getDer();
  // An existing copy is kept as it is, with its properties, and the call still succeeds.
  return CertAddEncodedCertificateToStore(store.get(), kEncoding, der.data(), static_cast<DWORD>(der.size()),
                                          CERT_STORE_ADD_USE_EXISTING, nullptr) != FALSE;
}

}  // namespace sigvale::legacy
