#include "legacy/store/StoreAccess.h"

#include <cstring>
#include <functional>

#include "platform/certstore/CertStore.h"

namespace sigvale::legacy {

namespace {

using namespace sigvale::platform;

// The key place from the certificate's key-provider property; left empty without one.
void readKeyPlace(PCCERT_CONTEXT ctx, StoreCertInfo& info) {
  DWORD size = 0;
  if (!CertGetCertificateContextProperty(ctx, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size) ||
      size < sizeof(CRYPT_KEY_PROV_INFO))
    return;
  std::vector<uint8_t> buffer(size);
  if (!CertGetCertificateContextProperty(ctx, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size)) return;
  CRYPT_KEY_PROV_INFO prov{};
  std::memcpy(&prov, buffer.data(), sizeof prov);
  if (prov.pwszProvName != nullptr) info.keyStoreName = prov.pwszProvName;
  if (prov.pwszContainerName != nullptr) info.certContainerName = prov.pwszContainerName;
  info.keyStoreType = prov.dwProvType;
  info.certKeySpec = prov.dwKeySpec;
}

// Calls visit with each certificate of the store (read-only) until it returns true; true then.
bool walkStore(const std::u16string& storeName, const std::function<bool(StoreCertInfo&&)>& visit) {
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                   CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_READONLY_FLAG, storeName.c_str());
  if (store == nullptr) return false;
  bool stopped = false;
  PCCERT_CONTEXT ctx = nullptr;
  while (!stopped && (ctx = CertEnumCertificatesInStore(store, ctx)) != nullptr) {
    StoreCertInfo info;
    if (!info.cert.init(Bytes(ctx->pbCertEncoded, ctx->pbCertEncoded + ctx->cbCertEncoded))) continue;
    const std::string id = info.cert.getCertId();
    info.certID.assign(id.begin(), id.end());
    info.certStoreName = storeName;
    readKeyPlace(ctx, info);
    stopped = visit(std::move(info));
  }
  if (ctx != nullptr) CertFreeCertificateContext(ctx);
  CertCloseStore(store, 0);
  return stopped;
}

}  // namespace

std::vector<StoreCertInfo> listStoreCerts(const std::u16string& storeName) {
  std::vector<StoreCertInfo> out;
  walkStore(storeName, [&](StoreCertInfo&& info) {
    out.push_back(std::move(info));
    return false;
  });
  return out;
}

bool findCertById(const std::vector<std::u16string>& storeNames, const std::u16string& certId, StoreCertInfo& out) {
  for (const std::u16string& name : storeNames) {
    const bool found = walkStore(name, [&](StoreCertInfo&& info) {
      if (info.certID != certId) return false;
      out = std::move(info);
      return true;
    });
    if (found) return true;
  }
  return false;
}

bool findCert(const std::vector<std::u16string>& storeNames, const Cert& cert, StoreCertInfo& out) {
  const std::string id = cert.getCertId();
  return !id.empty() && findCertById(storeNames, std::u16string(id.begin(), id.end()), out);
}

bool openRecordKey(const StoreCertInfo& record, CSPPrivateKey& key) {
  if (!key.open(record.keyStoreName, record.keyStoreType, record.certContainerName, record.certKeySpec)) return false;
  if (const auto pub = record.cert.getPublicKey()) key.attachPublicKey(*pub);
  return true;
}

}  // namespace sigvale::legacy
