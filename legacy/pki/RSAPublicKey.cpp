/*
 * RSAPublicKey owns one EVP_PKEY read from PKCS#1 DER and does PKCS#1 v1.5 work through an
 * EVP_PKEY_CTX made per call and freed by PkeyCtxPtr. verify digests the data with the legacy
 * digest function, then checks the signature against a DigestInfo whose algorithm mdForCode picks
 * from the same hash code; verifyDefault and verifyHash fix it to SHA-1.
 */
#include "legacy/pki/RSAPublicKey.h"

#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

#include "legacy/pki/LegacyDigest.h"

namespace sigvale::legacy {

namespace {
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// Hash codes to OpenSSL digests for the DigestInfo; the SM3-with-Z code and unknown codes give
// null, which verifyDigestInfo refuses.
const EVP_MD* mdForCode(uint32_t hashCode) {
  switch (hashCode) {
    case code::kSm3:
      return EVP_sm3();
    case code::kSha1:
      return EVP_sha1();
    case code::kSha256:
      return EVP_sha256();
    case code::kMd5:
      return EVP_md5();
    default:
      return nullptr;
  }
}
}  // namespace

RSAPublicKey::~RSAPublicKey() { EVP_PKEY_free(key_); }

bool RSAPublicKey::load(const Bytes& der) {
  // The old key is dropped first, so a failed load leaves the object empty rather than holding the
  // previous key.
  EVP_PKEY_free(key_);
  key_ = nullptr;
  if (der.empty()) return false;
  const unsigned char* p = der.data();
  EVP_PKEY* k = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, long(der.size()));
  if (k == nullptr) return false;
  if (p != der.data() + der.size()) {  // trailing bytes are not a key
    EVP_PKEY_free(k);
    return false;
  }
  key_ = k;
  return true;
}

size_t RSAPublicKey::modulusLen() const { return key_ ? size_t(EVP_PKEY_get_size(key_)) : 0; }

bool RSAPublicKey::encrypt(const Bytes& data, Bytes& out) const {
  out.clear();
  const size_t modLen = modulusLen();
  // PKCS#1 v1.5 padding takes 11 bytes: a 256-byte modulus carries at most 245 bytes of data.
  // modLen 0 means no key.
  if (modLen == 0 || data.size() > modLen - 11) return false;
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new(key_, nullptr));
  // n starts as the buffer size; EVP_PKEY_encrypt writes the real output length back into it.
  size_t n = modLen;
  Bytes buf(modLen);
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_encrypt(ctx.get(), buf.data(), &n, data.data(), data.size()) != 1)
    return false;
  buf.resize(n);
  out = std::move(buf);
  return true;
}

bool RSAPublicKey::verifyDigestInfo(const EVP_MD* md, const Bytes& digest, const Bytes& signature) const {
  if (key_ == nullptr || md == nullptr || signature.empty()) return false;
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new(key_, nullptr));
  // With the signature digest set, OpenSSL wraps digest in md's DigestInfo and compares it with
  // the recovered signature block.
  return ctx && EVP_PKEY_verify_init(ctx.get()) == 1 &&
         EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1 &&
         EVP_PKEY_CTX_set_signature_md(ctx.get(), md) == 1 &&
         EVP_PKEY_verify(ctx.get(), signature.data(), signature.size(), digest.data(), digest.size()) == 1;
}

bool RSAPublicKey::verify(const Bytes& data, uint32_t hashCode, const Bytes& signature) const {
  Bytes md;
  if (key_ == nullptr || !digest(data, hashCode, md)) return false;
  return verifyDigestInfo(mdForCode(hashCode), md, signature);
}

bool RSAPublicKey::verifyDefault(const Bytes& data, const Bytes& signature) const {
  return verify(data, code::kSha1, signature);
}

// The digest is always treated as SHA-1, whatever algorithm produced it.
bool RSAPublicKey::verifyHash(const Bytes& digest, const Bytes& signature) const {
  return verifyDigestInfo(EVP_sha1(), digest, signature);
}

bool RSAPublicKey::exportKey(Bytes& out) const {
  out.clear();
  if (key_ == nullptr) return false;
  unsigned char* der = nullptr;
  const int n = i2d_PublicKey(key_, &der);
  if (n <= 0) return false;
  out.assign(der, der + n);
  OPENSSL_free(der);
  return true;
}

}  // namespace sigvale::legacy
