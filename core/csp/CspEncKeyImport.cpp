// Installing an encryption key pair that a certification authority generated, into the provider
// of the user's signature key: either the provider unwraps the envelope itself (envelope form),
// or this library unwraps it and hands the provider a plain key blob.
#include <cstring>

#include "core/csp/CSPPrivateKey.h"
#include "core/csp/CspKeyBlobs.h"
#include "core/csp/CspQuirks.h"
#include "core/gateway/ResultCodes.h"
#include "core/pki/Cert.h"
#include "core/pki/Sm2Convert.h"
#include "core/pki/SymmUtil.h"
#include "platform/certstore/CertStore.h"
#include "platform/uuid/Uuid.h"

namespace sigvale {

using namespace platform;

namespace {

constexpr uint32_t kSymmAes128 = 0x45;
constexpr size_t kSm2PriBlobLen = 120;
constexpr size_t kSm2ScalarLen = 32;

void putWord(BinData& b, uint32_t v) {
  const uint8_t le[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                         static_cast<uint8_t>(v >> 24)};
  b.append(le, 4);
}

void putHeader(BinData& b, uint8_t blobType, uint32_t alg) {
  const uint8_t head[4] = {blobType, CUR_BLOB_VERSION, 0, 0};
  b.clear();
  b.append(head, 4);
  putWord(b, alg);
}

// A key handle destroyed when it goes out of scope.
struct KeyGuard {
  HCRYPTKEY h = 0;
  ~KeyGuard() {
    if (h != 0) CryptDestroyKey(h);
  }
};

struct ProvGuard {
  HCRYPTPROV h = 0;
  ~ProvGuard() {
    if (h != 0) CryptReleaseContext(h, 0);
  }
};

// The encryption certificate's public key and its encoding.
uint32_t encCertKey(const Cert& encCert, uint32_t& alg, BinData& encoding) {
  const std::unique_ptr<IPublicKey> pub = encCert.getPublicKey();
  if (!pub) return rc::kCspKeyNoPublicKey;
  alg = pub->getAlg();
  return pub->getEncode(encoding);
}

}  // namespace

// The 120-byte SM2 PRIVATEKEYBLOB: header, the point X || Y from the 65-byte encoding, then the
// private part right-aligned in 32 bytes.
bool buildSm2PrivateBlob(const BinData& pointEncoding, const BinData& priv, BinData& blob) {
  if (pointEncoding.len() != 65 || priv.len() > kSm2ScalarLen) return false;
  putHeader(blob, PRIVATEKEYBLOB, CALG_SM2_KEYX);
  putWord(blob, CALG_SM2_KEYX);
  putWord(blob, 256);
  blob.append(pointEncoding.buf() + 1, 64);
  putWord(blob, CALG_SM2_KEYX);
  putWord(blob, 256);
  const uint8_t zeros[kSm2ScalarLen] = {};
  blob.append(zeros, static_cast<uint32_t>(kSm2ScalarLen - priv.len()));
  blob.append(priv.buf(), priv.len());
  return blob.len() == kSm2PriBlobLen;
}

// The SIMPLEBLOB that carries the wrapped symmetric key.
void buildSymmKeyBlob(uint32_t symmAlg, bool sm2, const BinData& wrapped, BinData& blob) {
  putHeader(blob, SIMPLEBLOB, symmAlg == kSymmAes128 ? CALG_AES_128 : CALG_SM4);
  putWord(blob, sm2 ? CALG_SM2_KEYX : CALG_RSA_KEYX);
  blob.append(wrapped.buf(), wrapped.len());
}

uint32_t CSPPrivateKey::importEncKey(const Cert& encCert, const EncKeyImport& in, PriKeyInfo& out) {
  if (prov_ == 0 || key_ == 0) return rc::kCspPrivKeyNotOpen;
  if (!in.gmmode) return importPlain(encCert, in, out);
  if (!info_.isSignKey) return rc::kCspImportEnvelopeOnExchangeKey;
  return importEnvelope(encCert, in, out);
}

uint32_t CSPPrivateKey::importEnvelope(const Cert& encCert, const EncKeyImport& in, PriKeyInfo& out) {
  if (provRefusesEnvelope(info_.providerName)) return rc::kGenericFailure;
  uint32_t alg = 0;
  BinData point;
  uint32_t code = encCertKey(encCert, alg, point);
  if (code != rc::kOk) return code;
  const bool sm2 = alg == 17;

  BinData wrapped;
  if (sm2) {
    if (!sm2CipherDerToRaw(in.encSymmKey, wrapped)) return rc::kCspImportSm2CipherBad;
  } else {
    wrapped = in.encSymmKey;
    wrapped.reverse();
  }
  BinData symmBlob;
  buildSymmKeyBlob(in.symmAlg, sm2, wrapped, symmBlob);
  KeyGuard symmKey;
  if (!CryptImportKey(prov_, symmBlob.buf(), symmBlob.len(), key_, CRYPT_EXPORTABLE, &symmKey.h)) {
    return rc::kCspImportSymmKeyRefused;
  }

  BinData priBlob;
  if (sm2) {
    // The envelope carries the enciphered scalar; a shorter one cannot fill the blob.
    if (in.encPrivateKey.len() < kSm2ScalarLen) return rc::kCspPrivateKeyBadSize;
    const BinData scalar(in.encPrivateKey.buf(), kSm2ScalarLen);
    if (!buildSm2PrivateBlob(point, scalar, priBlob)) return rc::kCspKeyNoPublicKey;
  } else {
    putHeader(priBlob, PRIVATEKEYBLOB, CALG_RSA_KEYX);
    priBlob.append(in.encPrivateKey.buf(), in.encPrivateKey.len());
  }
  KeyGuard newKey;
  if (!CryptImportKey(prov_, priBlob.buf(), priBlob.len(), symmKey.h, 0, &newKey.h)) {
    return rc::kCspImportPrivateKeyRefused;
  }
  out = info_;
  out.isSignKey = false;
  return in.saveCertToKey ? storeCertOnKey(newKey.h, encCert) : rc::kOk;
}

namespace {

// DER RSAPrivateKey to the provider's PRIVATEKEYBLOB.
uint32_t rsaPrivateBlob(const BinData& der, BinData& blob) {
  if (der.empty()) return rc::kCspPrivateKeyBadSize;
  DWORD len = 0;
  if (!CryptDecodeObject(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, PKCS_RSA_PRIVATE_KEY, der.buf(), der.len(), 0,
                         nullptr, &len) ||
      !blob.resize(len)) {
    return rc::kCspRsaPrivateSizeFailed;
  }
  if (!CryptDecodeObject(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, PKCS_RSA_PRIVATE_KEY, der.buf(), der.len(), 0,
                         blob.buf(), &len)) {
    return rc::kCspRsaPrivateDecodeFailed;
  }
  blob.resize(len);
  return rc::kOk;
}

}  // namespace

uint32_t CSPPrivateKey::importPlain(const Cert& encCert, const EncKeyImport& in, PriKeyInfo& out) {
  BinData symmKey;
  uint32_t code = decrypt(in.encSymmKey, symmKey);
  if (code != rc::kOk) return code;
  BinData priv;
  code = SymmUtil::decrypt(symmKey, in.iv, in.encPrivateKey, priv, in.symmAlg);
  symmKey.zero();
  if (code != rc::kOk) return code;

  uint32_t alg = 0;
  BinData point;
  BinData blob;
  code = encCertKey(encCert, alg, point);
  if (code == rc::kOk) {
    if (alg == 17) {
      code = buildSm2PrivateBlob(point, priv, blob) ? rc::kOk : rc::kCspPrivateKeyBadSize;
    } else {
      code = rsaPrivateBlob(priv, blob);
    }
  }
  priv.zero();
  if (code != rc::kOk) {
    blob.zero();
    return code;
  }

  // A signature key's container takes the exchange key beside it; an exchange key's container
  // is taken, so the new pair gets a container of its own.
  ProvGuard fresh;
  HCRYPTPROV target = prov_;
  std::u16string container = info_.containerName;
  if (!info_.isSignKey) {
    container = newUuidString();
    if (container.empty() || !CryptAcquireContextW(&fresh.h, container.c_str(), info_.providerName.c_str(),
                                                   info_.providerType, CRYPT_NEWKEYSET)) {
      blob.zero();
      return rc::kCspKeyNewContainerFailed;
    }
    target = fresh.h;
  }
  KeyGuard newKey;
  const bool imported = CryptImportKey(target, blob.buf(), blob.len(), 0, 0, &newKey.h) != FALSE;
  blob.zero();
  if (!imported) return rc::kCspImportPrivateKeyRefused;
  out = info_;
  out.isSignKey = false;
  out.containerName = container;
  return in.saveCertToKey ? storeCertOnKey(newKey.h, encCert) : rc::kOk;
}

}  // namespace sigvale
