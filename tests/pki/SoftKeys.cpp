/*
 * Software private keys for tests. SoftRsaKey runs one-shot OpenSSL EVP_PKEY_CTX operations with
 * PKCS#1 v1.5 padding. SoftSm2Key wraps an sm::Sm2PriKey and converts its raw ciphertexts and
 * signatures to and from DER. Both read their key through loadPemKey, which throws rather than
 * yield an empty key. Operations return 0 with the output sized to the bytes produced, or return
 * kFail.
 */
#include "tests/pki/SoftKeys.h"

#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <stdexcept>

#include "core/pki/Digest.h"
#include "core/pki/RSAPublicKey.h"
#include "core/pki/SM2PublicKey.h"
#include "core/pki/Sm2Convert.h"

namespace sigvale::test {

namespace {
// Returned by every failing operation here, except that sign passes a nonzero code from digest on
// unchanged.
constexpr uint32_t kFail = 0xFFFFFFFF;

struct CtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using CtxPtr = std::unique_ptr<EVP_PKEY_CTX, CtxFree>;
}  // namespace

PkeyPtr loadPemKey(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) throw std::runtime_error("cannot open " + path);
  // The null password callback means an encrypted PEM yields no key. The file is closed before the
  // check, so the throw leaks no handle.
  PkeyPtr key(PEM_read_PrivateKey(f, nullptr, nullptr, nullptr));
  std::fclose(f);
  if (!key) throw std::runtime_error("no private key in " + path);
  return key;
}

uint32_t SoftRsaKey::decrypt(const BinData& cipher, BinData& plain) {
  CtxPtr ctx(EVP_PKEY_CTX_new(key_.get(), nullptr));
  size_t len = 0;
  // The first decrypt call has a null output and only reports a size bound. The buffer is sized to
  // that bound, and the second call writes the plaintext.
  if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_decrypt(ctx.get(), nullptr, &len, cipher.buf(), cipher.len()) != 1 || !plain.resize(uint32_t(len)) ||
      EVP_PKEY_decrypt(ctx.get(), plain.buf(), &len, cipher.buf(), cipher.len()) != 1) {
    return kFail;
  }
  // Shrinks the buffer to the length the second call reported, which with PKCS#1 padding is below
  // the modulus size.
  plain.resize(uint32_t(len));
  return 0;
}

uint32_t SoftRsaKey::sign(const BinData& data, uint32_t hashAlg, BinData& signature) {
  BinData md;
  if (uint32_t r = digest(data, hashAlg, md)) return r;
  return signHash(md, signature);
}

uint32_t SoftRsaKey::signHash(const BinData& md, BinData& signature) {
  const EVP_MD* type = md.len() == 20 ? EVP_sha1() : md.len() == 32 ? EVP_sha256() : md.len() == 16 ? EVP_md5() : nullptr;
  CtxPtr ctx(EVP_PKEY_CTX_new(key_.get(), nullptr));
  size_t len = 0;
  // Setting the signature digest makes the PKCS#1 signature cover a DigestInfo for that algorithm
  // rather than the bare digest bytes.
  if (type == nullptr || !ctx || EVP_PKEY_sign_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_CTX_set_signature_md(ctx.get(), type) != 1 ||
      EVP_PKEY_sign(ctx.get(), nullptr, &len, md.buf(), md.len()) != 1 || !signature.resize(uint32_t(len)) ||
      EVP_PKEY_sign(ctx.get(), signature.buf(), &len, md.buf(), md.len()) != 1) {
    return kFail;
  }
  signature.resize(uint32_t(len));
  return 0;
}

std::unique_ptr<IPublicKey> SoftRsaKey::getPublicKey() const {
  unsigned char* der = nullptr;
  const int len = i2d_RSAPublicKey(EVP_PKEY_get0_RSA(key_.get()), &der);
  if (len <= 0) return nullptr;
  // The DER is copied into bytes before OPENSSL_free releases the buffer that i2d allocated.
  const BinData bytes(der, uint32_t(len));
  OPENSSL_free(der);
  auto pub = std::make_unique<RSAPublicKey>();
  return pub->init(bytes) == 0 ? std::move(pub) : nullptr;
}

SoftSm2Key::SoftSm2Key(const std::string& pemPath) {
  const PkeyPtr pkey = loadPemKey(pemPath);
  const Bytes d = osslSm2Private(pkey.get());
  if (d.size() != sm::kSm2PriLen || !key_.load(d.data())) throw std::runtime_error("bad SM2 key " + pemPath);
}

uint32_t SoftSm2Key::decrypt(const BinData& cipher, BinData& plain) {
  BinData raw;
  std::vector<uint8_t> out;
  if (!sm2CipherDerToRaw(cipher, raw) || !key_.decrypt(raw.buf(), raw.len(), out)) return kFail;
  plain.assign(out.data(), uint32_t(out.size()));
  return 0;
}

uint32_t SoftSm2Key::sign(const BinData& data, uint32_t, BinData& signature) {
  uint8_t raw[sm::kSm2SigLen];
  if (!key_.sign(sm::kSm2DefaultId, sizeof sm::kSm2DefaultId, data.buf(), data.len(), raw)) return kFail;
  return sm2SigRawToDer(BinData(raw, sizeof raw), signature) ? 0 : kFail;
}

uint32_t SoftSm2Key::signHash(const BinData& md, BinData& signature) {
  uint8_t raw[sm::kSm2SigLen];
  // A digest shorter than kSm2DigestLen is refused before signDigest reads from md.
  if (md.len() < sm::kSm2DigestLen || !key_.signDigest(md.buf(), raw)) return kFail;
  return sm2SigRawToDer(BinData(raw, sizeof raw), signature) ? 0 : kFail;
}

std::unique_ptr<IPublicKey> SoftSm2Key::getPublicKey() const {
  BinData point;
  // 0x04 marks an uncompressed point. The kSm2PointLen coordinate bytes of the public key follow
  // it.
  const uint8_t prefix = 0x04;
  point.assign(&prefix, 1);
  point.append(key_.pub().xy(), sm::kSm2PointLen);
  auto pub = std::make_unique<SM2PublicKey>();
  return pub->init(point) == 0 ? std::move(pub) : nullptr;
}

}  // namespace sigvale::test
