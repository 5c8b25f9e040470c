#include "legacy/pki/LegacySymm.h"

#include <openssl/objects.h>
#include <openssl/provider.h>

#include <memory>

#include "core/pki/sm/Sm4Evp.h"

namespace sigvale::legacy {

namespace {

const char kSm4Oid[] = "1.2.156.10197.1.104";
const char kDesOid[] = "1.3.14.3.2.7";
const char kDes3Oid[] = "1.2.840.113549.3.7";
const char kAes128Oid[] = "2.16.840.1.101.3.4.1.2";
const char kRc4Oid[] = "1.2.840.113549.3.4";

// DES and RC4 live in OpenSSL's legacy provider; both providers stay loaded for the process.
struct Ciphers {
  OSSL_PROVIDER* def = OSSL_PROVIDER_load(nullptr, "default");
  OSSL_PROVIDER* old = OSSL_PROVIDER_load(nullptr, "legacy");
  EVP_CIPHER* des = EVP_CIPHER_fetch(nullptr, "DES-CBC", nullptr);
  EVP_CIPHER* des3 = EVP_CIPHER_fetch(nullptr, "DES-EDE3-CBC", nullptr);
  EVP_CIPHER* aes128 = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
  EVP_CIPHER* rc4 = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
  ~Ciphers() {
    for (EVP_CIPHER* c : {des, des3, aes128, rc4}) EVP_CIPHER_free(c);
    if (old != nullptr) OSSL_PROVIDER_unload(old);
    if (def != nullptr) OSSL_PROVIDER_unload(def);
  }
};

const Ciphers& ciphers() {
  static const Ciphers c;
  return c;
}

// SM4 is a cipher of our own to OpenSSL, so its object is made here with the short name "SMS4"
// and the identifier the SM4 cipher reports.
const ASN1_OBJECT* sm4Object() {
  static unsigned char kDer[] = {0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x01, 0x68};  // 1.2.156.10197.1.104
  static ASN1_OBJECT* const obj = ASN1_OBJECT_create(sm::kSm4EvpNid, kDer, sizeof kDer, "SMS4", "sms4");
  return obj;
}

struct EvpCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

}  // namespace

bool cipherInfo(uint32_t symmCode, CipherInfo& out) {
  const Ciphers& c = ciphers();
  switch (symmCode) {
    case code::kSm4:
    case code::kSm4Alt:
      out.cipher = sm::sm4EvpCipher();
      break;
    case code::kDesCbc:
      out.cipher = c.des;
      break;
    case code::kDesEde3Cbc:
      out.cipher = c.des3;
      break;
    case code::kAes128Cbc:
      out.cipher = c.aes128;
      break;
    case code::kRc4:
      out.cipher = c.rc4;
      break;
    default:
      return false;
  }
  if (out.cipher == nullptr) return false;
  out.keyLen = size_t(EVP_CIPHER_get_key_length(out.cipher));
  out.ivLen = size_t(EVP_CIPHER_get_iv_length(out.cipher));
  return true;
}

bool symmCipher(const Bytes& key, const Bytes& iv, const Bytes& data, uint32_t symmCode, bool encrypt, Bytes& out) {
  out.clear();
  CipherInfo info;
  if (!cipherInfo(symmCode, info) || key.size() < info.keyLen || iv.size() < info.ivLen) return false;
  std::unique_ptr<EVP_CIPHER_CTX, EvpCtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_CipherInit_ex(ctx.get(), info.cipher, nullptr, nullptr, nullptr, encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_key_length(ctx.get(), int(info.keyLen)) != 1 ||
      EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, key.data(), info.ivLen ? iv.data() : nullptr,
                        encrypt ? 1 : 0) != 1)
    return false;
  if (data.size() > size_t(INT32_MAX) - 64) return false;
  Bytes buf(data.size() + size_t(EVP_CIPHER_get_block_size(info.cipher)) + 16);
  int n = 0, tail = 0;
  if (EVP_CipherUpdate(ctx.get(), buf.data(), &n, data.data(), int(data.size())) != 1) return false;
  // A bad final block (wrong key, damaged padding) is a failure: the bytes produced so far are not
  // the plaintext, and callers that try several keys rely on telling the right one apart.
  if (EVP_CipherFinal_ex(ctx.get(), buf.data() + n, &tail) != 1) {
    OPENSSL_cleanse(buf.data(), buf.size());
    return false;
  }
  buf.resize(size_t(n) + size_t(tail));
  out = std::move(buf);
  return true;
}

std::string cipherOid(uint32_t symmCode) {
  switch (symmCode) {
    case code::kSm4:
    case code::kSm4Alt:
      return kSm4Oid;
    case code::kDesCbc:
      return kDesOid;
    case code::kDesEde3Cbc:
      return kDes3Oid;
    case code::kAes128Cbc:
      return kAes128Oid;
    case code::kRc4:
      return kRc4Oid;
    default:
      return "";
  }
}

const ASN1_OBJECT* cipherObject(uint32_t symmCode) {
  switch (symmCode) {
    case code::kSm4:
    case code::kSm4Alt:
      return sm4Object();
    case code::kDesCbc:
      return OBJ_nid2obj(NID_des_cbc);
    case code::kDesEde3Cbc:
      return OBJ_nid2obj(NID_des_ede3_cbc);
    case code::kAes128Cbc:
      return OBJ_nid2obj(NID_aes_128_cbc);
    case code::kRc4:
      return OBJ_nid2obj(NID_rc4);
    default:
      return nullptr;
  }
}

uint32_t cipherCodeFromOid(const std::string& dottedOid) {
  for (uint32_t c : {code::kDesCbc, code::kDesEde3Cbc, code::kAes128Cbc, code::kRc4})
    if (dottedOid == cipherOid(c)) return c;
  return dottedOid == kSm4Oid ? code::kSm4Alt : 0;
}

}  // namespace sigvale::legacy
