/*
 * Wraps a named current-user system store. CertStore keeps only the name, and every operation
 * opens the store anew, read-only or writable as it needs; OpenStore closes it on return. Stored
 * certificates are matched by the certificate identifier computed from their DER, memoized by
 * stored bytes. The key location travels as the key-provider-info property, read by
 * readKeyLocation and written by importCertAndKeyInfo.
 */
#include "core/csp/CertStore.h"

#include <string>

#include "core/gateway/ResultCodes.h"
#include "platform/certstore/CertStore.h"
#include "platform/certstore/StoredBytesMemo.h"
#include "platform/crypto/CryptoApi.h"

namespace sigvale {

using namespace platform;

namespace {

constexpr DWORD kWritable = CERT_SYSTEM_STORE_CURRENT_USER;
constexpr DWORD kReadOnly = CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_READONLY_FLAG;
// Capacity handed to the memo of computed identifiers.
constexpr size_t kKnownIdLimit = 16384;

class OpenStore final {
 public:
  ~OpenStore() {
    if (h_ != nullptr) CertCloseStore(h_, 0);
  }
  // An empty name is refused here, so a CertStore that was never initialised fails every operation
  // with kStoreNoName.
  uint32_t open(const std::u16string& name, DWORD flags) {
    if (name.empty()) return rc::kStoreNoName;
    // A name with an embedded NUL would silently open a shorter name.
    if (name.find(u'\0') != std::u16string::npos) return rc::kStoreOpenFailed;
    h_ = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, flags, name.c_str());
    return h_ != nullptr ? rc::kOk : rc::kStoreOpenFailed;
  }
  HCERTSTORE get() const { return h_; }

 private:
  HCERTSTORE h_ = nullptr;
};

// Owns one certificate context and frees it on destruction; release hands ownership out, as
// deletion needs.
class CertContext final {
 public:
  explicit CertContext(PCCERT_CONTEXT c = nullptr) : c_(c) {}
  ~CertContext() {
    if (c_ != nullptr) CertFreeCertificateContext(c_);
  }
  CertContext(const CertContext&) = delete;
  CertContext& operator=(const CertContext&) = delete;
  PCCERT_CONTEXT get() const { return c_; }
  void reset(PCCERT_CONTEXT c) {
    if (c_ != nullptr) CertFreeCertificateContext(c_);
    c_ = c;
  }
  PCCERT_CONTEXT release() {
    PCCERT_CONTEXT c = c_;
    c_ = nullptr;
    return c;
  }

 private:
  PCCERT_CONTEXT c_;
};

// Reads the key-link property, first its size and then its data, and maps it to PriKeyInfo;
// returns false when the certificate has no link. Null names become empty, and only AT_SIGNATURE
// counts as a signature key.
bool readKeyLocation(PCCERT_CONTEXT ctx, PriKeyInfo& out) {
  DWORD len = 0;
  if (!CertGetCertificateContextProperty(ctx, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &len)) return false;
  std::vector<uint8_t> buf(len);
  if (!CertGetCertificateContextProperty(ctx, CERT_KEY_PROV_INFO_PROP_ID, buf.data(), &len)) return false;
  const auto* kp = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buf.data());
  out.containerName = kp->pwszContainerName != nullptr ? kp->pwszContainerName : u"";
  out.providerName = kp->pwszProvName != nullptr ? kp->pwszProvName : u"";
  out.providerType = kp->dwProvType;
  out.isSignKey = kp->dwKeySpec == AT_SIGNATURE;
  out.providerDevType = kKeyHolderCsp;
  out.appName.clear();
  return true;
}

// Opens the store for writing and makes a context of the certificate to add.
uint32_t openForAdd(const std::u16string& name, const Cert& cert, OpenStore& store, CertContext& ctx) {
  const uint32_t code = store.open(name, kWritable);
  if (code != rc::kOk) return code;
  BinData der;
  cert.getDer(der);
  // The store is opened before the context is made, so a store that cannot open is reported ahead
  // of bad DER.
  ctx.reset(CertCreateCertificateContext(X509_ASN_ENCODING, der.buf(), der.len()));
  return ctx.get() != nullptr ? rc::kOk : rc::kStoreBadCertDer;
}

// The identifier of a stored certificate, taken as a request's certificate gives it: from the
// certificate's DER encoding, which differs from the stored bytes when another program stored
// them in a form that is not canonical.
std::u16string storedCertId(PCCERT_CONTEXT ctx) {
  // Created once and never destroyed. Lookups are keyed by the stored bytes, and the lambda
  // computes the identifier when it is needed.
  static auto* memo = new StoredBytesMemo<std::u16string>(kKnownIdLimit);
  return memo
      ->get(ctx->pbCertEncoded, ctx->cbCertEncoded,
            [ctx]() -> std::optional<std::u16string> {
              Cert cert;
              std::u16string id;
              // A certificate that does not parse gives no identifier, and the result becomes
              // empty, which findById never matches.
              if (cert.init(ctx->pbCertEncoded, ctx->cbCertEncoded) != rc::kOk || cert.getCertId(id) != rc::kOk) {
                return std::nullopt;
              }
              return id;
            })
      .value_or(std::u16string());
}

// The store's first context whose certificate identifier is certId (owned by the caller), or null.
// The certificate is parsed into cert only when one is asked for.
PCCERT_CONTEXT findById(HCERTSTORE store, const std::u16string& certId, Cert* cert) {
  // Each enumeration call frees the previous context. The matched one is returned before that can
  // happen, so the caller must free it.
  PCCERT_CONTEXT ctx = nullptr;
  while ((ctx = CertEnumCertificatesInStore(store, ctx)) != nullptr) {
    // An empty certId matches nothing. When cert is given but fails to parse, the search goes on
    // to the next context with the same identifier.
    if (!certId.empty() && storedCertId(ctx) == certId && (cert == nullptr || cert->init(ctx->pbCertEncoded, ctx->cbCertEncoded) == rc::kOk)) {
      return ctx;
    }
  }
  return nullptr;
}

}  // namespace

uint32_t CertStore::init(const std::u16string& name) {
  // The name is set once; a second init fails even with the same name.
  if (!name_.empty()) return rc::kStoreAlreadyNamed;
  name_ = name;
  return rc::kOk;
}

uint32_t CertStore::listCertAndKeyInfo(std::vector<CertAndKeyInfo>& out) const {
  OpenStore store;
  const uint32_t code = store.open(name_, kReadOnly);
  if (code != rc::kOk) return code;
  // out is cleared only after the store opens, so a failed open leaves it as it was.
  out.clear();
  PCCERT_CONTEXT ctx = nullptr;
  while ((ctx = CertEnumCertificatesInStore(store.get(), ctx)) != nullptr) {
    CertAndKeyInfo rec;
    rec.hasKey = readKeyLocation(ctx, rec.priKeyInfo);
    // A certificate without a key link gets a default PriKeyInfo, so no partial fields remain.
    if (!rec.hasKey) rec.priKeyInfo = PriKeyInfo{};
    rec.cert.init(ctx->pbCertEncoded, ctx->cbCertEncoded);
    out.push_back(std::move(rec));
  }
  return rc::kOk;
}

// A missing certificate gives kGenericFailure. When the certificate is found but has no key link,
// out.cert has already been replaced by the time kStoreNoKeyProvider returns.
uint32_t CertStore::findCertAndKeyInfoByID(const std::u16string& certId, CertAndKeyInfo& out) const {
  OpenStore store;
  const uint32_t code = store.open(name_, kReadOnly);
  if (code != rc::kOk) return code;
  Cert cert;
  const CertContext found(findById(store.get(), certId, &cert));
  if (found.get() == nullptr) return rc::kGenericFailure;
  out.cert = std::move(cert);
  PriKeyInfo info;
  if (!readKeyLocation(found.get(), info)) return rc::kStoreNoKeyProvider;
  out.priKeyInfo = info;
  out.hasKey = true;
  return rc::kOk;
}

// Same search as the lookup by identifier, but out changes only on full success.
uint32_t CertStore::findPriKey(const Cert& cert, PriKeyInfo& out) const {
  std::u16string id;
  uint32_t code = cert.getCertId(id);
  if (code != rc::kOk) return code;
  // Only the key location is wanted: the stored certificate is not parsed again.
  OpenStore store;
  code = store.open(name_, kReadOnly);
  if (code != rc::kOk) return code;
  const CertContext found(findById(store.get(), id, nullptr));
  if (found.get() == nullptr) return rc::kGenericFailure;
  PriKeyInfo info;
  if (!readKeyLocation(found.get(), info)) return rc::kStoreNoKeyProvider;
  out = info;
  return rc::kOk;
}

uint32_t CertStore::delCert(const Cert& cert, bool delKey) const {
  OpenStore store;
  uint32_t code = store.open(name_, kWritable);
  if (code != rc::kOk) return code;
  std::u16string id;
  code = cert.getCertId(id);
  if (code != rc::kOk) return code;
  CertContext found(findById(store.get(), id, nullptr));
  if (found.get() == nullptr) return rc::kGenericFailure;
  // The key container is deleted before the certificate; if that fails, the certificate stays in
  // the store.
  if (delKey) {
    PriKeyInfo info;
    if (!readKeyLocation(found.get(), info)) return rc::kStoreNoKeyProvider;
    HCRYPTPROV none = 0;
    if (!CryptAcquireContextW(&none, info.containerName.c_str(), info.providerName.c_str(), info.providerType,
                              CRYPT_DELETEKEYSET)) {
      return rc::kStoreDeleteKeyFailed;
    }
  }
  // release passes the context to the delete call, which frees it, so the CertContext destructor
  // must not free it again.
  return CertDeleteCertificateFromStore(found.release()) ? rc::kOk : rc::kStoreDeleteCertFailed;
}

uint32_t CertStore::importCert(const Cert& cert, bool replace) const {
  OpenStore store;
  CertContext ctx;
  const uint32_t code = openForAdd(name_, cert, store, ctx);
  if (code != rc::kOk) return code;
  // With replace false, an existing copy of the same certificate is kept.
  const DWORD how = replace ? CERT_STORE_ADD_REPLACE_EXISTING : CERT_STORE_ADD_USE_EXISTING;
  return CertAddCertificateContextToStore(store.get(), ctx.get(), how, nullptr) ? rc::kOk : rc::kStoreAddFailed;
}

uint32_t CertStore::importCertAndKeyInfo(const Cert& cert, const PriKeyInfo& info) const {
  OpenStore store;
  CertContext ctx;
  const uint32_t code = openForAdd(name_, cert, store, ctx);
  if (code != rc::kOk) return code;
  // CRYPT_KEY_PROV_INFO takes non-const string pointers, so the names are copied into local
  // strings that live past the property call.
  std::u16string container = info.containerName;
  std::u16string provider = info.providerName;
  CRYPT_KEY_PROV_INFO kp{container.data(), provider.data(), info.providerType, 0, 0, nullptr,
                         info.isSignKey ? AT_SIGNATURE : AT_KEYEXCHANGE};
  if (!CertSetCertificateContextProperty(ctx.get(), CERT_KEY_PROV_INFO_PROP_ID, CERT_STORE_NO_CRYPT_RELEASE_FLAG,
                                         &kp)) {
    return rc::kStoreAddFailed;
  }
  // With a key link, the stored copy always replaces an existing one, so a re-import refreshes the
  // link.
  return CertAddCertificateContextToStore(store.get(), ctx.get(), CERT_STORE_ADD_REPLACE_EXISTING, nullptr)
             ? rc::kOk
             : rc::kStoreAddWithKeyFailed;
}

}  // namespace sigvale
