/*
 * Maps the library's symmetric algorithm codes to EVP ciphers and OIDs, and runs one-shot
 * encryption and decryption. SM4 comes from the sm library; DES, 3DES, AES-128-CBC and RC4 are
 * fetched from OpenSSL's providers once, on first use, into a function-local static. checkArgs
 * validates the code and the key and IV lengths, and is shared with the stream functions.
 * cryptBuffer then runs a SymmCipherCtx through init, update and finish into a single output
 * buffer.
 */
#include "core/pki/SymmUtil.h"

#include <openssl/objects.h>

#include <memory>

#include "core/gateway/ResultCodes.h"
#include "core/pki/AlgorithmCodes.h"
#include "core/pki/OpenSslProviders.h"
#include "core/pki/SymmCipherCtx.h"
#include "sm/Sm4Evp.h"

namespace sigvale {
namespace {

// Passing this range check does not guarantee a cipher; checkArgs separately reports a null
// cipherByCode result as kSymmNoCipher.
bool isValidCode(uint32_t code) {
  return (code >= alg::kSymmSm4 && code <= alg::kSymmNoCipherLast) ||
         (code >= alg::kSymmHighFirst && code <= alg::kSymmHighLast);
}

// OpenSSL's ciphers are fetched once from the providers; the implicit fetch behind EVP_des_cbc()
// and friends would repeat the lookup on every context initialisation.
struct FetchedCiphers {
  EVP_CIPHER* des = nullptr;
  EVP_CIPHER* des3 = nullptr;
  EVP_CIPHER* aes128 = nullptr;
  EVP_CIPHER* rc4 = nullptr;
  FetchedCiphers() {
    // In OpenSSL 3, single DES and RC4 are served only by the legacy provider, so providers are
    // loaded before any fetch.
    ensureLegacyProviders();
    // A fetch that fails leaves its member null, and that code then behaves like a code without a
    // cipher.
    des = EVP_CIPHER_fetch(nullptr, "DES-CBC", nullptr);
    des3 = EVP_CIPHER_fetch(nullptr, "DES-EDE3-CBC", nullptr);
    aes128 = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    rc4 = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
  }
  // Runs at exit, before OpenSSL's own clean-up (registered earlier, so run later).
  ~FetchedCiphers() {
    for (EVP_CIPHER* c : {des, des3, aes128, rc4}) EVP_CIPHER_free(c);
  }
};

const FetchedCiphers& fetched() {
  static const FetchedCiphers c;  // kept for the life of the process
  return c;
}

}  // namespace

const EVP_CIPHER* SymmUtil::cipherByCode(uint32_t code) {
  switch (code) {
    // Both SM4 codes share one cipher here and one OID in cipherOid.
    case alg::kSymmSm4:
    case alg::kSymmSm4Alt:
      return sm::sm4EvpCipher();
    case alg::kSymmDesCbc:
      return fetched().des;
    case alg::kSymmDesEde3Cbc:
      return fetched().des3;
    case alg::kSymmAes128Cbc:
      return fetched().aes128;
    case alg::kSymmRc4:
      return fetched().rc4;
    default:
      return nullptr;
  }
}

int SymmUtil::keyLen(uint32_t code) {
  const EVP_CIPHER* c = cipherByCode(code);
  // -1 covers both invalid codes and codes whose cipher fetch failed.
  return c ? EVP_CIPHER_get_key_length(c) : -1;
}

const char* SymmUtil::cipherOid(uint32_t code) {
  switch (code) {
    case alg::kSymmSm4:
    case alg::kSymmSm4Alt:
      return "1.2.156.10197.1.104";
    case alg::kSymmDesCbc:
      return "1.3.14.3.2.7";
    case alg::kSymmDesEde3Cbc:
      return "1.2.840.113549.3.7";
    case alg::kSymmAes128Cbc:
      return "2.16.840.1.101.3.4.1.2";
    case alg::kSymmRc4:
      return "1.2.840.113549.3.4";
    default:
      return "";
  }
}

const ASN1_OBJECT* SymmUtil::sm4Object() {
  // DER content bytes of 1.2.156.10197.1.104.
  static unsigned char kDer[] = {0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x01, 0x68};
  // Created on the first call; every later call returns the same object.
  static ASN1_OBJECT* const obj = ASN1_OBJECT_create(sm::kSm4EvpNid, kDer, sizeof kDer, "SMS4", "sms4");
  return obj;
}

uint32_t SymmUtil::checkArgs(uint32_t code, const BinData& key, const BinData& iv,
                             const EVP_CIPHER** cipher) {
  if (!isValidCode(code)) return rc::kSymmBadCode;
  const EVP_CIPHER* c = cipherByCode(code);
  if (c == nullptr) return rc::kSymmNoCipher;
  // For AES-128-CBC (16-byte key and IV), a 32-byte key passes and only its first 16 bytes are
  // used, while a 15-byte IV fails.
  if (key.len() < uint32_t(EVP_CIPHER_get_key_length(c)) ||
      iv.len() < uint32_t(EVP_CIPHER_get_iv_length(c)))
    return rc::kSymmShortKeyOrIv;
  *cipher = c;
  return rc::kOk;
}

namespace {

uint32_t cryptBuffer(const BinData& key, const BinData& iv, const BinData& data, BinData& out,
                     uint32_t code, bool enc) {
  const EVP_CIPHER* cipher = nullptr;
  if (uint32_t r = SymmUtil::checkArgs(code, key, iv, &cipher); r != rc::kOk) return r;
  const uint32_t block = uint32_t(EVP_CIPHER_get_block_size(cipher));
  // The output needs room for the data plus one padding block: 100 bytes under a 16-byte block get
  // a 116-byte buffer. The 2 * block bound keeps data.len() + block from wrapping.
  if (data.len() > UINT32_MAX - 2 * block || !out.resize(data.len() + block)) return rc::kSymmNoOutputBuffer;
  SymmCipherCtx ctx;
  uint32_t n = 0, tail = 0;
  uint32_t r = ctx.init(cipher, key, iv, enc);
  if (r == rc::kOk) r = ctx.update(data.buf(), data.len(), out.buf(), n);
  // finish writes right after the n bytes from update, so both parts lie together at the start of
  // out.
  if (r == rc::kOk) r = ctx.finish(out.buf() + n, tail);
  if (r != rc::kOk) {
    out.clear();  // no partial plaintext or ciphertext leaves a failed operation
    return r;
  }
  // Trims the buffer to the bytes actually produced, for example 112 of 116 when encrypting 100
  // bytes.
  return out.resize(n + tail) ? rc::kOk : rc::kSymmResizeFailed;
}

}  // namespace

uint32_t SymmUtil::encrypt(const BinData& key, const BinData& iv, const BinData& data, BinData& out,
                           uint32_t code) {
  return cryptBuffer(key, iv, data, out, code, true);
}

uint32_t SymmUtil::decrypt(const BinData& key, const BinData& iv, const BinData& data, BinData& out,
                           uint32_t code) {
  return cryptBuffer(key, iv, data, out, code, false);
}

}  // namespace sigvale
