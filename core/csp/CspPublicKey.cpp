// Public halves of provider keys, and the certificate a key container keeps.
#include "core/csp/CSPPrivateKey.h"
#include "core/gateway/ResultCodes.h"
#include "core/pki/Cert.h"
#include "core/pki/RSAPublicKey.h"
#include "core/pki/SM2PublicKey.h"
#include "platform/certstore/CertStore.h"

namespace sigvale {

using namespace platform;

namespace {

// Key algorithm 17 and the three SM2 CALG identifiers all count as SM2.
bool isSm2KeyType(uint32_t keyType) {
  return keyType == 17 || keyType == CALG_SM2_SIGN || keyType == CALG_SM2_OTHER2 || keyType == CALG_SM2_KEYX;
}

// RSA PUBLICKEYBLOB to a DER PKCS#1 RSAPublicKey.
uint32_t rsaBlobToDer(const std::vector<uint8_t>& blob, BinData& der) {
  // A blob of 7 bytes or fewer is refused before the encoder sees it; a longer one is sized,
  // encoded, then trimmed to the returned length.
  if (blob.size() <= 7) return rc::kCspBlobTooShort;
  DWORD len = 0;
  if (!CryptEncodeObject(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, RSA_CSP_PUBLICKEYBLOB, blob.data(), nullptr,
                         &len)) {
    return rc::kCspRsaPublicSizeFailed;
  }
  if (!der.resize(len)) return rc::kCspRsaPublicSizeFailed;
  if (!CryptEncodeObject(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, RSA_CSP_PUBLICKEYBLOB, blob.data(), der.buf(),
                         &len)) {
    return rc::kCspRsaPublicEncodeFailed;
  }
  der.resize(len);
  return rc::kOk;
}

}  // namespace

// Makes an independent key of the same kind by initializing a fresh SM2PublicKey (algorithm 17) or
// RSAPublicKey from key's encoding. On any failure it returns null, and code, when given, receives
// the first failing result.
std::unique_ptr<IPublicKey> copyPublicKey(const IPublicKey& key, uint32_t* code) {
  BinData enc;
  uint32_t c = key.getEncode(enc);
  std::unique_ptr<IPublicKey> copy;
  if (key.getAlg() == 17) {
    copy = std::make_unique<SM2PublicKey>();
  } else {
    copy = std::make_unique<RSAPublicKey>();
  }
  if (c == rc::kOk) c = copy->init(enc);
  if (code != nullptr) *code = c;
  if (c != rc::kOk) copy.reset();
  return copy;
}

// For SM2 key types the exported blob goes straight into SM2PublicKey; for other types it is
// converted to DER first. out is set only on success.
uint32_t exportCspPublicKey(HCRYPTKEY key, uint32_t keyType, std::unique_ptr<IPublicKey>& out) {
  DWORD len = 0;
  if (!CryptExportKey(key, 0, PUBLICKEYBLOB, 0, nullptr, &len)) return rc::kCspKeyNoPublicKey;
  std::vector<uint8_t> blob(len);
  if (!CryptExportKey(key, 0, PUBLICKEYBLOB, 0, blob.data(), &len)) return rc::kCspKeyNoPublicKey;
  blob.resize(len);
  uint32_t code = rc::kOk;
  std::unique_ptr<IPublicKey> pub;
  if (isSm2KeyType(keyType)) {
    pub = std::make_unique<SM2PublicKey>();
    code = pub->init(BinData(blob.data(), static_cast<uint32_t>(blob.size())));
  } else {
    BinData der;
    code = rsaBlobToDer(blob, der);
    pub = std::make_unique<RSAPublicKey>();
    if (code == rc::kOk) code = pub->init(der);
  }
  if (code != rc::kOk) return code;
  out = std::move(pub);
  return rc::kOk;
}

// Stores the certificate's DER as the key's KP_CERTIFICATE; a failed encoding or empty DER returns
// rc::kCspKeyCertEncodeFailed.
uint32_t storeCertOnKey(HCRYPTKEY key, const Cert& cert) {
  BinData der;
  if (cert.getDer(der) != rc::kOk || der.empty()) return rc::kCspKeyCertEncodeFailed;
  return CryptSetKeyParam(key, KP_CERTIFICATE, der.buf(), 0) ? rc::kOk : rc::kGenericFailure;
}

}  // namespace sigvale
