/*
 * Wraps OpenSSL 3 EVP and EC calls for SM2 keys, signatures and encryption, plus named ciphers and
 * digests, working on byte vectors. Each function holds its OpenSSL objects in unique_ptrs with
 * the CtxFree deleter, so early returns free them. Failure shows up as an empty vector or false;
 * randomBytes and hexBytes are the only ones that can throw. Signing and verifying share sigCtx,
 * which sets the SM2 identifier on a key context before the digest context is initialised with
 * SM3.
 */
#include "tests/sm/OsslHelpers.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace sigvale::test {
namespace {

// One overloaded deleter covers every OpenSSL type used here, so Own<T> picks the matching free
// function from the pointer type.
struct CtxFree {
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
  void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
  void operator()(EVP_MD* p) const { EVP_MD_free(p); }
  void operator()(EVP_CIPHER* p) const { EVP_CIPHER_free(p); }
  void operator()(BIGNUM* p) const { BN_free(p); }
  void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
  void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
template <class T>
using Own = std::unique_ptr<T, CtxFree>;

// EVP_MD_CTX_set_pkey_ctx does not take ownership: both contexts live together.
struct SigCtx {
  Own<EVP_PKEY_CTX> pctx;
  Own<EVP_MD_CTX> md;
  // A failed setup returns a default SigCtx whose md is null, and that converts to false.
  explicit operator bool() const { return md != nullptr; }
};

// The identifier is set on the key context, which is attached to the digest context before Init is
// called with a null pctx argument. The attached context, and so the identifier, is therefore used
// for SM3(Z || msg).
SigCtx sigCtx(EVP_PKEY* key, bool sign, const std::string& id = "1234567812345678") {
  SigCtx c{Own<EVP_PKEY_CTX>(EVP_PKEY_CTX_new(key, nullptr)), Own<EVP_MD_CTX>(EVP_MD_CTX_new())};
  if (!c.md || !c.pctx || EVP_PKEY_CTX_set1_id(c.pctx.get(), id.data(), int(id.size())) <= 0) return {};
  EVP_MD_CTX_set_pkey_ctx(c.md.get(), c.pctx.get());
  const int ok = sign ? EVP_DigestSignInit(c.md.get(), nullptr, EVP_sm3(), nullptr, key)
                      : EVP_DigestVerifyInit(c.md.get(), nullptr, EVP_sm3(), nullptr, key);
  if (ok != 1) return {};
  return c;
}

}  // namespace

// Reads two hex digits per byte and ignores an odd trailing digit, so "abc" gives the single byte
// 0xab.
Bytes hexBytes(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Output is lowercase with the high nibble first, so byte 0x3c becomes "3c".
std::string toHex(const unsigned char* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

// A length of zero skips RAND_bytes and returns an empty vector.
Bytes randomBytes(size_t n) {
  Bytes b(n);
  if (n != 0 && RAND_bytes(b.data(), int(n)) != 1) throw std::runtime_error("RAND_bytes");
  return b;
}

PkeyPtr osslSm2Generate() { return PkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2")); }

// The buffer is sized for an uncompressed point (65 bytes) and trimmed to the length OpenSSL
// reports. Any error gives an empty vector.
Bytes osslSm2Public(EVP_PKEY* key) {
  Bytes out(65);
  size_t n = 0;
  if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, out.data(), out.size(), &n) != 1)
    return {};
  out.resize(n);
  return out;
}

// Left-pads d to 32 bytes, so a scalar with leading zero bytes keeps its full width.
Bytes osslSm2Private(EVP_PKEY* key) {
  BIGNUM* d = nullptr;
  if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PRIV_KEY, &d) != 1) return {};
  Own<BIGNUM> own(d);
  Bytes out(32);
  BN_bn2binpad(d, out.data(), 32);
  return out;
}

// Reads d as a big-endian number of any length and passes it as the generator multiplier with no
// other point. Any encoding other than 65 bytes gives an empty vector; the point at infinity, for
// example, encodes shorter.
Bytes osslSm2PointOf(const Bytes& d) {
  std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)> g(EC_GROUP_new_by_curve_name(NID_sm2), EC_GROUP_free);
  Own<BIGNUM> bn(BN_bin2bn(d.data(), int(d.size()), nullptr));
  if (!g || !bn) return {};
  std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)> p(EC_POINT_new(g.get()), EC_POINT_free);
  Bytes out(65);
  if (!p || EC_POINT_mul(g.get(), p.get(), bn.get(), nullptr, nullptr, nullptr) != 1 ||
      EC_POINT_point2oct(g.get(), p.get(), POINT_CONVERSION_UNCOMPRESSED, out.data(), out.size(),
                         nullptr) != 65)
    return {};
  return out;
}

// Signs in two passes. The first call with a null buffer gives an upper bound on the size, the
// second writes the signature, and the vector is trimmed to the real DER length, which varies with
// the integers' leading bytes.
Bytes osslSm2Sign(EVP_PKEY* key, const Bytes& msg, const std::string& id) {
  auto md = sigCtx(key, true, id);
  size_t n = 0;
  if (!md || EVP_DigestSign(md.md.get(), nullptr, &n, msg.data(), msg.size()) != 1) return {};
  Bytes sig(n);
  if (EVP_DigestSign(md.md.get(), sig.data(), &n, msg.data(), msg.size()) != 1) return {};
  sig.resize(n);
  return sig;
}

// Always uses sigCtx's default identifier, so a signature made with another id through osslSm2Sign
// fails here.
bool osslSm2Verify(EVP_PKEY* key, const Bytes& msg, const Bytes& derSig) {
  auto md = sigCtx(key, false);
  return md && EVP_DigestVerify(md.md.get(), derSig.data(), derSig.size(), msg.data(), msg.size()) == 1;
}

// Uses the same size-then-write pattern, and the result is OpenSSL's DER ciphertext.
Bytes osslSm2Encrypt(EVP_PKEY* key, const Bytes& msg) {
  Own<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new(key, nullptr));
  size_t n = 0;
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
      EVP_PKEY_encrypt(ctx.get(), nullptr, &n, msg.data(), msg.size()) != 1)
    return {};
  Bytes out(n);
  if (EVP_PKEY_encrypt(ctx.get(), out.data(), &n, msg.data(), msg.size()) != 1) return {};
  out.resize(n);
  return out;
}

// msg is sized to the bound from the first call and trimmed after the second. If the second call
// fails, msg still has the bound size when false is returned.
bool osslSm2Decrypt(EVP_PKEY* key, const Bytes& der, Bytes& msg) {
  Own<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new(key, nullptr));
  size_t n = 0;
  if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
      EVP_PKEY_decrypt(ctx.get(), nullptr, &n, der.data(), der.size()) != 1)
    return false;
  msg.resize(n);
  if (EVP_PKEY_decrypt(ctx.get(), msg.data(), &n, der.data(), der.size()) != 1) return false;
  msg.resize(n);
  return true;
}

// An empty iv is passed as null. The output gets 32 spare bytes beyond the input to hold a padding
// block and is then cut to the update plus final lengths. With padding off, input that is not a
// whole number of blocks makes the final call fail, which returns false.
bool osslCipher(const char* name, const Bytes& key, const Bytes& iv, const Bytes& in, bool enc,
                Bytes& out, bool padding) {
  Own<EVP_CIPHER> c(EVP_CIPHER_fetch(nullptr, name, nullptr));
  Own<EVP_CIPHER_CTX> ctx(EVP_CIPHER_CTX_new());
  if (!c || !ctx ||
      EVP_CipherInit_ex(ctx.get(), c.get(), nullptr, key.data(), iv.empty() ? nullptr : iv.data(), enc) != 1)
    return false;
  EVP_CIPHER_CTX_set_padding(ctx.get(), padding ? 1 : 0);
  out.assign(in.size() + 32, 0);
  int n = 0, tail = 0;
  if (EVP_CipherUpdate(ctx.get(), out.data(), &n, in.data(), int(in.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), out.data() + n, &tail) != 1)
    return false;
  out.resize(size_t(n + tail));
  return true;
}

// The buffer starts at EVP_MAX_MD_SIZE and is cut to the digest's length, which is 32 for SM3. An
// unknown name gives an empty vector.
Bytes osslDigest(const char* name, const Bytes& data) {
  Own<EVP_MD> md(EVP_MD_fetch(nullptr, name, nullptr));
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned n = 0;
  if (!md || EVP_Digest(data.data(), data.size(), out.data(), &n, md.get(), nullptr) != 1) return {};
  out.resize(n);
  return out;
}

}  // namespace sigvale::test
