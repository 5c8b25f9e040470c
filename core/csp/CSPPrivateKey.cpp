// Opening, generating and releasing provider keys.
#include "core/csp/CSPPrivateKey.h"

#include <openssl/crypto.h>

#include "core/gateway/ResultCodes.h"
#include "core/pki/Cert.h"
#include "platform/text/Utf.h"

namespace sigvale {

using namespace platform;

namespace {

// True for any of the four SM2 algorithm identifiers a provider key may report.
bool isSm2AlgId(DWORD alg) {
  return alg == CALG_SM2_OTHER1 || alg == CALG_SM2_SIGN || alg == CALG_SM2_OTHER2 || alg == CALG_SM2_KEYX;
}

// Key type codes of the certificate model: 17 SM2, everything else treated as RSA.
uint32_t keyTypeOfAlgCode(uint32_t code) { return code == 17 ? 17 : 16; }

}  // namespace

CSPPrivateKey::~CSPPrivateKey() { release(); }

// The key is destroyed before its provider context is released. The fields are zeroed so the
// object can be opened again.
void CSPPrivateKey::release() {
  if (key_ != 0) CryptDestroyKey(key_);
  if (prov_ != 0) CryptReleaseContext(prov_, 0);
  key_ = 0;
  prov_ = 0;
  publicKey_.reset();
}

// Shared first step of every open. The object must not hold a key yet, and both names must be set.
// On any failure nothing is stored, and an acquired context is released.
uint32_t CSPPrivateKey::acquireAndGetKey(const PriKeyInfo& info) {
  if (prov_ != 0 || key_ != 0 || info.providerName.empty() || info.containerName.empty()) {
    return rc::kCspKeyBadArgs;
  }
  HCRYPTPROV prov = 0;
  if (!CryptAcquireContextW(&prov, info.containerName.c_str(), info.providerName.c_str(), info.providerType, 0)) {
    return rc::kCspKeyAcquireFailed;
  }
  HCRYPTKEY key = 0;
  // isSignKey picks the key slot: AT_SIGNATURE or AT_KEYEXCHANGE.
  if (!CryptGetUserKey(prov, info.isSignKey ? AT_SIGNATURE : AT_KEYEXCHANGE, &key)) {
    const DWORD err = GetLastError();
    CryptReleaseContext(prov, 0);
    return err == NTE_NO_KEY ? rc::kCspKeyNoKeyOfSpec : rc::kCspKeyGetUserKeyFailed;
  }
  prov_ = prov;
  key_ = key;
  info_ = info;
  // Whatever holder type the caller passed, the stored info records the provider holder.
  info_.providerDevType = kKeyHolderCsp;
  return rc::kOk;
}

// publicKey_ changes only when the export succeeds.
uint32_t CSPPrivateKey::exportPublic(uint32_t keyType) {
  std::unique_ptr<IPublicKey> pub;
  if (exportCspPublicKey(key_, keyType, pub) != rc::kOk) return rc::kCspKeyNoPublicKey;
  publicKey_ = std::move(pub);
  return rc::kOk;
}

uint32_t CSPPrivateKey::open(const PriKeyInfo& info) {
  uint32_t code = acquireAndGetKey(info);
  if (code != rc::kOk) return code;
  DWORD alg = 0;
  DWORD len = sizeof(alg);
  // If the provider cannot report KP_ALGID, the key is treated as RSA (type 16).
  const bool known = CryptGetKeyParam(key_, KP_ALGID, reinterpret_cast<BYTE*>(&alg), &len, 0) != FALSE;
  code = exportPublic(known && isSm2AlgId(alg) ? 17 : 16);
  if (code != rc::kOk) release();
  return code;
}

uint32_t CSPPrivateKey::openWithAlg(const PriKeyInfo& info, uint32_t keyAlg) {
  uint32_t code = acquireAndGetKey(info);
  // The certificate's code is mapped: 17 stays SM2, while 1, 2, 3 and 16 all become 16, RSA.
  if (code == rc::kOk) code = exportPublic(keyTypeOfAlgCode(keyAlg));
  if (code != rc::kOk) release();
  return code;
}

// The caller's public key is copied before the container is touched, so a failed copy opens
// nothing. That copy is kept instead of exporting one from the provider.
uint32_t CSPPrivateKey::openWithPublicKey(const PriKeyInfo& info, const IPublicKey* publicKey) {
  if (info.providerDevType != kKeyHolderCsp || publicKey == nullptr) return rc::kCspKeyBadArgs;
  uint32_t code = rc::kOk;
  std::unique_ptr<IPublicKey> copy = copyPublicKey(*publicKey, &code);
  if (!copy) return code != rc::kOk ? code : rc::kCspKeyNoPublicKey;
  code = acquireAndGetKey(info);
  if (code != rc::kOk) return code;
  publicKey_ = std::move(copy);
  return rc::kOk;
}

uint32_t CSPPrivateKey::genKey(const std::u16string& provName, uint32_t provType, const std::u16string& container,
                               uint32_t keyType, uint32_t extraFlags, bool isSignKey) {
  if (provName.empty() || container.empty() || prov_ != 0 || key_ != 0) return rc::kCspKeyBadArgs;
  DWORD bits = 0;
  ALG_ID alg = 0;
  switch (keyType) {
    case kCspKeyRsa1024:
    case kCspKeyRsa2048:
      bits = keyType == kCspKeyRsa1024 ? 1024 : 2048;
      alg = isSignKey ? CALG_RSA_SIGN : CALG_RSA_KEYX;
      break;
    case kCspKeySm2:
      bits = 256;
      alg = isSignKey ? CALG_SM2_SIGN : CALG_SM2_KEYX;
      break;
    default:
      return rc::kCspKeyTypeUnsupported;
  }
  HCRYPTPROV prov = 0;
  // CRYPT_NEWKEYSET makes a new container, so this fails when the container name is already in
  // use.
  if (!CryptAcquireContextW(&prov, container.c_str(), provName.c_str(), provType, CRYPT_NEWKEYSET)) {
    return rc::kCspKeyNewContainerFailed;
  }
  HCRYPTKEY key = 0;
  // CryptGenKey takes the key size in the upper 16 bits of its flags: 2048 gives 0x08000000, which
  // is ORed with extraFlags.
  if (!CryptGenKey(prov, alg, (bits << 16) | extraFlags, &key)) {
    CryptReleaseContext(prov, 0);
    return rc::kCspKeyGenFailed;
  }
  prov_ = prov;
  key_ = key;
  info_ = PriKeyInfo{provName, provType, kKeyHolderCsp, u"", container, isSignKey};
  // kCspKeyRsa1024 and kCspKeyRsa2048 both export as RSA (16).
  const uint32_t code = exportPublic(keyType == kCspKeySm2 ? 17 : 16);
  if (code != rc::kOk) release();
  return code;
}

uint32_t CSPPrivateKey::setCertificate(const Cert& cert) {
  if (key_ == 0) return rc::kCspKeyNotOpenForCert;
  return storeCertOnKey(key_, cert);
}

uint32_t CSPPrivateKey::setPin(const std::u16string& pin) {
  if (key_ == 0) return rc::kGenericFailure;
  std::string u8 = text::toU8(pin);
  const DWORD param = info_.isSignKey ? KP_SIGNATURE_PIN : KP_KEYEXCHANGE_PIN;
  // The PIN goes to the provider as NUL-terminated UTF-8; the copy is wiped afterwards whether or
  // not the provider accepted it.
  const bool ok = CryptSetKeyParam(key_, param, reinterpret_cast<const BYTE*>(u8.c_str()), 0) != FALSE;
  OPENSSL_cleanse(u8.data(), u8.size());
  return ok ? rc::kOk : rc::kGenericFailure;
}

uint32_t CSPPrivateKey::getAlg() const { return publicKey_ ? publicKey_->getAlg() : 0; }

std::unique_ptr<IPublicKey> CSPPrivateKey::getPublicKey() const {
  // Callers get a copy, never the held key, and get null when no key is open.
  return publicKey_ ? copyPublicKey(*publicKey_) : nullptr;
}

}  // namespace sigvale
