// Keys: generation, container keys, export and import (with the envelope unwrapping), parameters,
// encryption and decryption.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstring>

#include "sm/Sm4.h"
#include "platform/crypto/Blobs.h"
#include "platform/crypto/CryptoApi.h"
#include "platform/crypto/CryptoHandles.h"
#include "platform/crypto/SoftKeys.h"

namespace sigvale::platform {

namespace {

// Wipes a buffer of key material when the scope ends.
struct Wipe {
  // Holds a reference, so it wipes whatever the vector contains when the scope ends, including
  // contents assigned after the guard was made.
  std::vector<uint8_t>& v;
  ~Wipe() { OPENSSL_cleanse(v.data(), v.size()); }
};

// Each key handle holds its context, which keeps the session alive for later calls on the key.
HCRYPTKEY addKey(const std::shared_ptr<ProvObj>& prov, std::shared_ptr<ICspKey> key) {
  auto obj = std::make_shared<KeyObj>();
  obj->prov = prov;
  obj->asym = std::move(key);
  return keyTable().add(std::move(obj));
}

// ECB without padding, as envelopes of GM/T 0016 carry the private key.
bool ecbDecrypt(ALG_ID alg, const std::vector<uint8_t>& key, const uint8_t* in, size_t n, std::vector<uint8_t>& out) {
  // Requires a 16-byte key and whole blocks: 32 bytes decipher as two blocks, while 40 bytes or 0
  // bytes return false.
  if (key.size() != 16 || n == 0 || n % 16 != 0) return false;
  out.assign(n, 0);
  if (alg == CALG_SM4) {
    sm::Sm4Key ks;
    sm::sm4SetDecryptKey(ks, key.data());
    sm::sm4Ecb(ks, in, out.data(), n / 16);
    // The SM4 key schedule holds key material and is wiped before returning.
    OPENSSL_cleanse(&ks, sizeof ks);
    return true;
  }
  if (alg != CALG_AES_128) return false;
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0, tail = 0;
  // With padding off, the final call adds nothing, so the output is exactly n bytes.
  return ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr) == 1 &&
         EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
         EVP_DecryptUpdate(ctx.get(), out.data(), &len, in, static_cast<int>(n)) == 1 &&
         EVP_DecryptFinal_ex(ctx.get(), out.data() + len, &tail) == 1;
}

// SIMPLEBLOB: a session key enciphered to `unwrap` (a key pair of the context).
DWORD importSimpleBlob(const std::vector<uint8_t>& blob, const KeyObj& unwrap, std::shared_ptr<KeyObj>& out) {
  uint8_t type = 0;
  uint32_t alg = 0;
  // The result is ignored here because CryptImportKey has already checked the header.
  readBlobHeader(blob.data(), blob.size(), type, alg);
  if (alg != CALG_SM4 && alg != CALG_AES_128) return NTE_BAD_ALGID;
  // The blob must carry more than the 8-byte header plus the 4-byte wrapping algorithm.
  if (!unwrap.asym || blob.size() <= 12) return NTE_BAD_KEY;
  const uint32_t wrapAlg = getLe32(blob.data() + 8);
  const bool sm2Key = isSm2Alg(unwrap.asym->algId());
  // The wrapping algorithm must belong to the unwrapping key's family: an SM2 key needs an SM2 id
  // and an RSA key an RSA key-exchange or signature id.
  if (sm2Key ? !isSm2Alg(wrapAlg) : !isRsaKeyAlg(wrapAlg)) return NTE_BAD_ALGID;
  std::vector<uint8_t> secret;
  Wipe wipe{secret};
  const DWORD r = unwrap.asym->decrypt(std::vector<uint8_t>(blob.begin() + 12, blob.end()), secret);
  if (r != ERROR_SUCCESS) return r;
  // Exactly 16 bytes are required, since ecbDecrypt later accepts only a 16-byte key.
  if (secret.size() != 16) return NTE_BAD_DATA;
  out = std::make_shared<KeyObj>();
  out->prov = unwrap.prov;
  out->sym = secret;
  out->symAlg = alg;
  return ERROR_SUCCESS;
}

// PRIVATEKEYBLOB whose private part is enciphered with a session key: the plain blob.
DWORD unwrapPrivateBlob(const std::vector<uint8_t>& blob, const KeyObj& sessionKey, std::vector<uint8_t>& plain) {
  uint8_t type = 0;
  uint32_t alg = 0;
  readBlobHeader(blob.data(), blob.size(), type, alg);
  std::vector<uint8_t> part;
  Wipe wipe{part};
  if (isSm2Alg(alg)) {
    // The SM2 blob must be exactly 120 bytes, and only d (bytes 88 to 119) is enciphered; X, Y and
    // the headers are kept as they are.
    if (blob.size() != kSm2PrivateBlobLen) return NTE_BAD_DATA;
    if (!ecbDecrypt(sessionKey.symAlg, sessionKey.sym, blob.data() + kSm2PrivD, 32, part)) return NTE_BAD_DATA;
    plain = blob;
    std::memcpy(plain.data() + kSm2PrivD, part.data(), 32);
    return ERROR_SUCCESS;
  }
  if (!isRsaKeyAlg(alg)) return NTE_BAD_ALGID;
  // Everything after the header is deciphered, so its length must be a non-zero multiple of 16.
  if (!ecbDecrypt(sessionKey.symAlg, sessionKey.sym, blob.data() + kBlobHeaderLen, blob.size() - kBlobHeaderLen, part)) {
    return NTE_BAD_DATA;
  }
  // Deciphered data that starts with the RSA2 magic is a plain blob body; anything else is tried
  // as DER.
  if (part.size() >= 12 && getLe32(part.data()) == kRsaPrivMagic) {
    // The body of a plain blob; the padding after it is dropped by its own length.
    const uint32_t bits = getLe32(part.data() + 4);
    // For bits = 2048: full = 256 and half = 128, so len = 12 + 512 + 640 = 1164 bytes, and the
    // rest is padding.
    const size_t full = (bits + 7) / 8, half = (bits + 15) / 16;
    const size_t len = 12 + 2 * full + 5 * half;
    if (bits < 256 || bits > 16384 || len > part.size()) return NTE_BAD_DATA;
    plain = blobHeader(PRIVATEKEYBLOB, alg);
    // The header is rebuilt with the algorithm taken from the outer blob.
    plain.insert(plain.end(), part.begin(), part.begin() + static_cast<long>(len));
    return ERROR_SUCCESS;
  }
  const unsigned char* p = part.data();
  // d2i stops at the end of the DER element, so padding after it is not read.
  RsaPtr rsa(d2i_RSAPrivateKey(nullptr, &p, static_cast<long>(part.size())));
  if (!rsa) return NTE_BAD_DATA;
  plain = rsaPrivateBlob(alg, rsa.get());
  return ERROR_SUCCESS;
}

// Length of one DER element starting at p (0 when the header does not parse).
size_t derElementLength(const BYTE* p, size_t avail) {
  // Only a SEQUENCE tag (0x30) is accepted.
  if (avail < 2 || p[0] != 0x30) return 0;
  // Short form: 30 10 gives 2 + 16 = 18.
  if (p[1] < 0x80) return 2u + p[1];
  const size_t nlen = p[1] & 0x7F;
  // Long form with 1 to 4 length bytes: 30 82 04 A1 gives 2 + 2 + 0x4A1 = 1189.
  if (nlen == 0 || nlen > 4 || avail < 2 + nlen) return 0;
  size_t len = 0;
  for (size_t i = 0; i < nlen; ++i) len = (len << 8) | p[2 + i];
  return 2 + nlen + len;
}

}  // namespace

BOOL CryptGenKey(HCRYPTPROV hProv, ALG_ID Algid, DWORD dwFlags, HCRYPTKEY* phKey) {
  auto prov = provTable().get(hProv);
  if (!prov) return failWith(NTE_BAD_UID);
  if (phKey == nullptr) return failWith(ERROR_INVALID_PARAMETER);
  std::shared_ptr<ICspKey> key;
  DWORD r;
  {
    std::lock_guard<std::mutex> lock(prov->mu);
    // Key generation runs under the context lock, as every session call does.
    r = prov->session->genKey(Algid, dwFlags, key);
  }
  if (r != ERROR_SUCCESS) return failWith(r);
  *phKey = addKey(prov, std::move(key));
  return TRUE;
}

BOOL CryptGetUserKey(HCRYPTPROV hProv, DWORD dwKeySpec, HCRYPTKEY* phUserKey) {
  auto prov = provTable().get(hProv);
  if (!prov) return failWith(NTE_BAD_UID);
  if (phUserKey == nullptr) return failWith(ERROR_INVALID_PARAMETER);
  std::shared_ptr<ICspKey> key;
  DWORD r;
  {
    std::lock_guard<std::mutex> lock(prov->mu);
    r = prov->session->getUserKey(dwKeySpec, key);
  }
  if (r != ERROR_SUCCESS) return failWith(r);
  *phUserKey = addKey(prov, std::move(key));
  return TRUE;
}

// Removing the handle drops its shared references; the context and key pair live on while other
// holders remain.
BOOL CryptDestroyKey(HCRYPTKEY hKey) { return keyTable().remove(hKey) ? TRUE : failWith(NTE_BAD_KEY); }

BOOL CryptExportKey(HCRYPTKEY hKey, HCRYPTKEY hExpKey, DWORD dwBlobType, DWORD, BYTE* pbData, DWORD* pdwDataLen) {
  auto key = keyTable().get(hKey);
  if (!key) return failWith(NTE_BAD_KEY);
  if (!key->asym) return failWith(NTE_BAD_KEY);  // session keys stay inside
  if (hExpKey != 0) return failWith(NTE_BAD_KEY);  // wrapped export is not offered
  std::vector<uint8_t> blob;
  // The blob may hold a private key and is wiped after it has been copied out; both calls of the
  // two-call pattern export again.
  Wipe wipe{blob};
  DWORD r;
  if (dwBlobType == PUBLICKEYBLOB) {
    r = key->asym->exportPublic(blob);
  } else if (dwBlobType == PRIVATEKEYBLOB) {
    r = key->asym->exportPrivate(blob);
  } else {
    r = NTE_BAD_TYPE;
  }
  if (r != ERROR_SUCCESS) return failWith(r);
  return copyOut(blob, pbData, pdwDataLen);
}

BOOL CryptImportKey(HCRYPTPROV hProv, const BYTE* pbData, DWORD dwDataLen, HCRYPTKEY hPubKey, DWORD dwFlags,
                    HCRYPTKEY* phKey) {
  auto prov = provTable().get(hProv);
  if (!prov) return failWith(NTE_BAD_UID);
  if (phKey == nullptr || pbData == nullptr) return failWith(ERROR_INVALID_PARAMETER);
  // A private copy of the input, so it can be wiped after import.
  std::vector<uint8_t> blob(pbData, pbData + dwDataLen);
  Wipe wipeBlob{blob};
  uint8_t type = 0;
  uint32_t alg = 0;
  if (!readBlobHeader(blob.data(), blob.size(), type, alg)) return failWith(NTE_BAD_DATA);
  std::shared_ptr<KeyObj> unwrap;
  // A zero hPubKey means no unwrapping; a non-zero handle that is not in the table fails rather
  // than being ignored.
  if (hPubKey != 0 && !(unwrap = keyTable().get(hPubKey))) return failWith(NTE_BAD_KEY);

  if (type == SIMPLEBLOB) {
    // A SIMPLEBLOB cannot be imported without a key pair to decipher it.
    if (!unwrap) return failWith(NTE_BAD_KEY);
    std::shared_ptr<KeyObj> sessionKey;
    const DWORD r = importSimpleBlob(blob, *unwrap, sessionKey);
    if (r != ERROR_SUCCESS) return failWith(r);
    // The session key belongs to the importing context, not to the unwrapping key's context.
    sessionKey->prov = prov;
    *phKey = keyTable().add(std::move(sessionKey));
    return TRUE;
  }
  if (type != PUBLICKEYBLOB && type != PRIVATEKEYBLOB) return failWith(NTE_BAD_TYPE);
  std::vector<uint8_t> plain;
  Wipe wipePlain{plain};
  if (unwrap) {
    // Enveloped import works only for a PRIVATEKEYBLOB deciphered with a session key, such as one
    // from an earlier SIMPLEBLOB import.
    if (type != PRIVATEKEYBLOB || unwrap->sym.empty()) return failWith(NTE_BAD_KEY);
    const DWORD r = unwrapPrivateBlob(blob, *unwrap, plain);
    if (r != ERROR_SUCCESS) return failWith(r);
  } else {
    plain = blob;
  }
  std::shared_ptr<ICspKey> key;
  DWORD r;
  {
    std::lock_guard<std::mutex> lock(prov->mu);
    // The session parses and checks the plain blob and makes the key pair.
    r = prov->session->importKey(plain, dwFlags, key);
  }
  if (r != ERROR_SUCCESS) return failWith(r);
  *phKey = addKey(prov, std::move(key));
  return TRUE;
}

BOOL CryptGetKeyParam(HCRYPTKEY hKey, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen, DWORD) {
  auto key = keyTable().get(hKey);
  if (!key) return failWith(NTE_BAD_KEY);
  auto dword = [&](DWORD v) {
    std::vector<uint8_t> out(4);
    std::memcpy(out.data(), &v, 4);
    return copyOut(out, pbData, pdwDataLen);
  };
  switch (dwParam) {
    case KP_ALGID:
      // A key pair reports its own algorithm; a session key reports the algorithm from its
      // SIMPLEBLOB.
      return dword(key->asym ? key->asym->algId() : key->symAlg);
    case KP_KEYLEN:
      // Session keys report their byte count times 8: 16 bytes give 128.
      return dword(key->asym ? key->asym->bits() : static_cast<DWORD>(key->sym.size() * 8));
    case KP_CERTIFICATE: {
      if (!key->asym) return failWith(NTE_BAD_KEY);
      std::vector<uint8_t> der;
      const DWORD r = key->asym->getCertificate(der);
      return r == ERROR_SUCCESS ? copyOut(der, pbData, pdwDataLen) : failWith(r);
    }
    default:
      return failWith(NTE_BAD_TYPE);
  }
}

BOOL CryptSetKeyParam(HCRYPTKEY hKey, DWORD dwParam, const BYTE* pbData, DWORD) {
  auto key = keyTable().get(hKey);
  if (!key) return failWith(NTE_BAD_KEY);
  if (pbData == nullptr) return failWith(ERROR_INVALID_PARAMETER);
  if (dwParam == KP_SIGNATURE_PIN || dwParam == KP_KEYEXCHANGE_PIN) {
    // The PIN is read up to its NUL and checked by the key's own context, then wiped.
    std::string pin(reinterpret_cast<const char*>(pbData));
    std::lock_guard<std::mutex> lock(key->prov->mu);
    const DWORD r = key->prov->session->verifyPin(pin);
    OPENSSL_cleanse(pin.data(), pin.size());
    return r == ERROR_SUCCESS ? TRUE : failWith(r);
  }
  if (dwParam != KP_CERTIFICATE) return failWith(NTE_BAD_TYPE);
  if (!key->asym) return failWith(NTE_BAD_KEY);
  // The certificate's own DER header says how long it is.
  const size_t len = derElementLength(pbData, 6);
  const unsigned char* p = pbData;
  X509* x = len ? d2i_X509(nullptr, &p, static_cast<long>(len)) : nullptr;
  // The parse must consume exactly the length from the header, so a certificate whose inner length
  // disagrees is rejected.
  const bool ok = x != nullptr && static_cast<size_t>(p - pbData) == len;
  X509_free(x);
  if (!ok) return failWith(NTE_BAD_DATA);
  const DWORD r = key->asym->setCertificate(std::vector<uint8_t>(pbData, pbData + len));
  return r == ERROR_SUCCESS ? TRUE : failWith(r);
}

BOOL CryptEncrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD, BYTE* pbData, DWORD* pdwDataLen,
                  DWORD dwBufLen) {
  auto key = keyTable().get(hKey);
  if (!key || !key->asym) return failWith(NTE_BAD_KEY);
  // Only single-shot, unhashed encryption is offered.
  if (hHash != 0 || !Final) return failWith(NTE_BAD_FLAGS);
  if (pdwDataLen == nullptr) return failWith(ERROR_INVALID_PARAMETER);
  if (pbData == nullptr) {
    // Size query: the engines' output for this input length.
    const bool sm2 = isSm2Alg(key->asym->algId());
    *pdwDataLen = sm2 ? *pdwDataLen + 96 : (key->asym->bits() + 7) / 8;
    return TRUE;
  }
  std::vector<uint8_t> out;
  // The input length comes from *pdwDataLen, and the buffer capacity from dwBufLen.
  const DWORD r = key->asym->encrypt(std::vector<uint8_t>(pbData, pbData + *pdwDataLen), out);
  if (r != ERROR_SUCCESS) return failWith(r);
  // On a short buffer the needed size is reported and pbData is left unchanged.
  if (out.size() > dwBufLen) {
    *pdwDataLen = static_cast<DWORD>(out.size());
    return failWith(ERROR_MORE_DATA);
  }
  std::memcpy(pbData, out.data(), out.size());
  *pdwDataLen = static_cast<DWORD>(out.size());
  return TRUE;
}

BOOL CryptDecrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD, BYTE* pbData, DWORD* pdwDataLen) {
  auto key = keyTable().get(hKey);
  if (!key || !key->asym) return failWith(NTE_BAD_KEY);
  if (hHash != 0 || !Final) return failWith(NTE_BAD_FLAGS);
  if (pbData == nullptr || pdwDataLen == nullptr) return failWith(ERROR_INVALID_PARAMETER);
  std::vector<uint8_t> out;
  Wipe wipe{out};
  // Decryption is in place: the plaintext is copied back over the ciphertext and wiped from the
  // temporary afterwards.
  const DWORD r = key->asym->decrypt(std::vector<uint8_t>(pbData, pbData + *pdwDataLen), out);
  if (r != ERROR_SUCCESS) return failWith(r);
  // Output longer than the input buffer is refused instead of being written past it.
  if (out.size() > *pdwDataLen) return failWith(NTE_BAD_LEN);
  if (!out.empty()) std::memcpy(pbData, out.data(), out.size());
  *pdwDataLen = static_cast<DWORD>(out.size());
  return TRUE;
}

}  // namespace sigvale::platform
