/*
 * Imports an encryption key that a certification authority generated and enveloped to the user's
 * signing key, placing it in a provider container as its exchange key. importEncKey picks the
 * target container and then follows mode 1 or mode 2. In mode 1, plainKeyBlob has the provider
 * open the seal, deciphers the private key locally, and lays it out as a plain PRIVATEKEYBLOB for
 * importInto. In mode 2, importSessionKey unwraps the seal as a SIMPLEBLOB, and wrappedKeyBlob's
 * blob is imported under that session key. Ctx, Key and Wiped release handles and wipe secret
 * buffers on every return path.
 */
#include "legacy/enrol/EncKeyImport.h"

#include <openssl/crypto.h>

#include <algorithm>

#include "legacy/pki/CSPPrivateKey.h"
#include "legacy/pki/LegacySymm.h"
#include "legacy/pki/Sm2Forms.h"
#include "platform/certstore/CertStore.h"
#include "platform/crypto/CryptoApi.h"
#include "platform/uuid/Uuid.h"

namespace sigvale::legacy {

using namespace sigvale::platform;

namespace {

constexpr size_t kSm2ScalarLen = 32;

// Provider and key handles released on every path.
struct Ctx {
  HCRYPTPROV prov = 0;
  ~Ctx() {
    if (prov != 0) CryptReleaseContext(prov, 0);
  }
};
struct Key {
  HCRYPTKEY key = 0;
  ~Key() {
    if (key != 0) CryptDestroyKey(key);
  }
};
// The bytes are overwritten with OPENSSL_cleanse before the vector frees them.
struct Wiped {
  Bytes b;
  ~Wiped() { OPENSSL_cleanse(b.data(), b.size()); }
};

// Least significant byte first: 256 becomes 00 01 00 00.
void putLe32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Builds the 8-byte BLOBHEADER: blob type, blob version, two reserved zero bytes, then the key's
// ALG_ID in little-endian order.
Bytes blobHeader(uint8_t type, uint32_t alg) {
  Bytes b = {type, CUR_BLOB_VERSION, 0, 0};
  putLe32(b, alg);
  return b;
}

bool isSm2(const Cert& c) {
  const auto pub = c.getPublicKey();
  return pub && pub->getAlg() == code::kSm2;
}

// The seal in the provider's form: SM2Cipher to X || Y || C3 || C2, RSA reversed.
bool sealForProvider(const Bytes& seal, bool sm2, Bytes& out) {
  if (sm2) return sm2CipherToCsp(seal, out);
  // The RSA seal's big-endian bytes are reversed into the provider's little-endian order. An empty
  // seal fails.
  out.assign(seal.rbegin(), seal.rend());
  return !out.empty();
}

// 120-byte SM2 PRIVATEKEYBLOB: {7,2,0,0,alg} {alg,256} X Y {alg,256} d.
bool sm2PrivateBlob(const Cert& encCert, const Bytes& d, Bytes& blob) {
  const auto pub = encCert.getPublicKey();
  Bytes point;
  // The public point must be the 65-byte uncompressed form; begin() + 1 skips its leading form
  // byte. The sizes add up to 8 + 8 + 64 + 8 + 32 = 120 bytes.
  if (!pub || !pub->exportKey(point) || point.size() != 65 || d.size() != kSm2ScalarLen) return false;
  blob = blobHeader(PRIVATEKEYBLOB, CALG_SM2_KEYX);
  putLe32(blob, CALG_SM2_KEYX);
  putLe32(blob, 256);
  blob.insert(blob.end(), point.begin() + 1, point.end());
  putLe32(blob, CALG_SM2_KEYX);
  putLe32(blob, 256);
  blob.insert(blob.end(), d.begin(), d.end());
  return true;
}

// Cut or zero-extended on the left to the scalar's 32 bytes.
Bytes fitScalar(const Bytes& d) {
  // A 31-byte scalar gets one zero byte in front. Input of 32 bytes or more keeps its first 32
  // bytes.
  if (d.size() >= kSm2ScalarLen) return Bytes(d.begin(), d.begin() + kSm2ScalarLen);
  Bytes out(kSm2ScalarLen - d.size(), 0);
  out.insert(out.end(), d.begin(), d.end());
  return out;
}

bool rsaPrivateBlob(const Bytes& der, Bytes& blob) {
  DWORD len = 0;
  // The first call only asks for the size of the decoded PRIVATEKEYBLOB; the second call fills it.
  if (!CryptDecodeObject(X509_ASN_ENCODING, PKCS_RSA_PRIVATE_KEY, der.data(), static_cast<DWORD>(der.size()), 0,
                         nullptr, &len)) {
    return false;
  }
  blob.resize(len);
  return CryptDecodeObject(X509_ASN_ENCODING, PKCS_RSA_PRIVATE_KEY, der.data(), static_cast<DWORD>(der.size()),
                           0, blob.data(), &len) != FALSE;
}

// A Microsoft signature key also becomes the container's exchange key (same key material), so
// the seal can be opened as the provider opens data for an exchange key.
bool addExchangeTwin(const KeyPlace& signKey) {
  Ctx ctx;
  Key sig;
  Key twin;
  DWORD len = 0;
  if (!CryptAcquireContextW(&ctx.prov, signKey.container.c_str(), signKey.provName.c_str(), signKey.provType, 0) ||
      !CryptGetUserKey(ctx.prov, AT_SIGNATURE, &sig.key) ||
      !CryptExportKey(sig.key, 0, PRIVATEKEYBLOB, 0, nullptr, &len)) {
    return false;
  }
  Wiped blob;
  blob.b.resize(len);
  // len < 8 rejects a blob too short to hold the header. The copy then overwrites bytes 4 to 7,
  // the aiKeyAlg, with CALG_RSA_KEYX, so the same material is imported as the exchange key.
  if (!CryptExportKey(sig.key, 0, PRIVATEKEYBLOB, 0, blob.b.data(), &len) || len < 8) return false;
  const Bytes keyx = blobHeader(PRIVATEKEYBLOB, CALG_RSA_KEYX);
  std::copy(keyx.begin() + 4, keyx.end(), blob.b.begin() + 4);
  return CryptImportKey(ctx.prov, blob.b.data(), len, 0, 0, &twin.key) != FALSE;
}

// Mode 1: the provider opens the seal; the private key is deciphered here into a plain blob.
bool plainKeyBlob(const KeyPlace& signKey, const Cert& signCert, const Cert& encCert, const EncKeyPackage& pkg,
                  Bytes& blob) {
  uint32_t spec = signKey.keySpec;
  // Only a signature key in a provider whose name contains "Microsoft" gets the exchange twin. Any
  // other key is used with its own spec.
  if (spec == AT_SIGNATURE && signKey.provName.find(u"Microsoft") != std::u16string::npos) {
    if (!addExchangeTwin(signKey)) return false;
    spec = AT_KEYEXCHANGE;
  }
  CSPPrivateKey key;
  Bytes seal;
  Wiped session;
  if (!key.open(signKey.provName, signKey.provType, signKey.container, spec) ||
      !sealForProvider(pkg.userSeal, isSm2(signCert), seal) || !key.decrypt(seal, session.b)) {
    return false;
  }
  CipherInfo info;
  // For a 16-byte symmetric key the session material is cut or zero-extended to 16 bytes; other
  // algorithms use it as the provider returned it.
  if (cipherInfo(pkg.symmAlg, info) && info.keyLen == 16) session.b.resize(16, 0);
  Wiped priv;
  // An empty deciphered private key fails even when symmCipher succeeds.
  if (!symmCipher(session.b, pkg.iv, pkg.encPrivateKey, pkg.symmAlg, false, priv.b) || priv.b.empty()) return false;
  if (isSm2(encCert)) {
    Wiped d{fitScalar(priv.b)};
    return sm2PrivateBlob(encCert, d.b, blob);
  }
  return rsaPrivateBlob(priv.b, blob);
}

// Mode 2: the session key as a SIMPLEBLOB unwrapped by the signing key.
bool importSessionKey(const KeyPlace& signKey, const Cert& signCert, const EncKeyPackage& pkg, Ctx& ctx,
                      Key& session) {
  const bool sm2 = isSm2(signCert);
  Bytes seal;
  Key unwrap;
  if (!sealForProvider(pkg.userSeal, sm2, seal) ||
      !CryptAcquireContextW(&ctx.prov, signKey.container.c_str(), signKey.provName.c_str(), signKey.provType, 0) ||
      !CryptGetUserKey(ctx.prov, signKey.keySpec, &unwrap.key)) {
    return false;
  }
  Bytes blob = blobHeader(SIMPLEBLOB, pkg.symmAlg);
  // SIMPLEBLOB layout: the header naming the session key's ALG_ID, then the ALG_ID of the
  // unwrapping key, then the seal in provider form.
  putLe32(blob, sm2 ? CALG_SM2_KEYX : CALG_RSA_KEYX);
  blob.insert(blob.end(), seal.begin(), seal.end());
  // The session key is imported with CRYPT_EXPORTABLE.
  return CryptImportKey(ctx.prov, blob.data(), static_cast<DWORD>(blob.size()), unwrap.key, CRYPT_EXPORTABLE,
                        &session.key) != FALSE;
}

bool wrappedKeyBlob(const Cert& encCert, const EncKeyPackage& pkg, Bytes& blob) {
  if (isSm2(encCert)) return sm2PrivateBlob(encCert, pkg.encPrivateKey, blob);
  blob = blobHeader(PRIVATEKEYBLOB, CALG_RSA_KEYX);
  // The RSA key part follows the header as given. An empty key part fails.
  blob.insert(blob.end(), pkg.encPrivateKey.begin(), pkg.encPrivateKey.end());
  return !pkg.encPrivateKey.empty();
}

bool importInto(const KeyPlace& target, bool newContainer, const Bytes& blob, HCRYPTKEY wrapping) {
  Ctx ctx;
  Key imported;
  // A new container is created with CRYPT_NEWKEYSET. A wrapping value of 0 imports the blob as
  // plain key material.
  return CryptAcquireContextW(&ctx.prov, target.container.c_str(), target.provName.c_str(), target.provType,
                              newContainer ? CRYPT_NEWKEYSET : 0) &&
         CryptImportKey(ctx.prov, blob.data(), static_cast<DWORD>(blob.size()), wrapping, 0, &imported.key);
}

}  // namespace

bool importEncKey(uint32_t mode, const KeyPlace& signKey, const Cert& signCert, const Cert& encCert,
                  const EncKeyPackage& pkg, KeyPlace& target) {
  // The target starts as the signing key's own provider and container, with the exchange-key spec.
  target = KeyPlace{signKey.provName, signKey.provType, signKey.container, AT_KEYEXCHANGE};
  // When the signing key is itself the container's exchange key, importing there would take its
  // slot. A new UUID-named container is used instead.
  const bool newContainer = signKey.keySpec == AT_KEYEXCHANGE;
  if (newContainer && (target.container = newUuidString()).empty()) return false;
  bool ok = false;
  if (mode == 1) {
    Wiped blob;
    ok = plainKeyBlob(signKey, signCert, encCert, pkg, blob.b) && importInto(target, newContainer, blob.b, 0);
  } else if (mode == 2) {
    // signCtx is declared before session, so the session key is destroyed before its provider
    // context is released, and both outlive importInto's use of session.key.
    Ctx signCtx;
    Key session;
    Bytes blob;
    ok = importSessionKey(signKey, signCert, pkg, signCtx, session) && wrappedKeyBlob(encCert, pkg, blob) &&
         importInto(target, newContainer, blob, session.key);
  }
  // A mode other than 1 or 2 leaves ok false, so a new container is removed in that case too.
  if (!ok && newContainer) {
    HCRYPTPROV gone = 0;
    CryptAcquireContextW(&gone, target.container.c_str(), target.provName.c_str(), target.provType,
                         CRYPT_DELETEKEYSET);
  }
  return ok;
}

}  // namespace sigvale::legacy
