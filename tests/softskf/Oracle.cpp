/*
 * Bridges OpenSSL 3 and the fixed-width byte layouts the tests use: 32-byte scalars, X | Y
 * coordinates, r | s signatures and X1 | Y1 | C3 | C2 ciphertexts on one side, and EVP_PKEY
 * objects and DER encodings on the other. Helpers in the anonymous namespace build an SM2 public
 * key from X | Y and pull padded integers and octet strings out of a parsed ASN.1 sequence. Failed
 * setup steps throw std::runtime_error through check, while the two verify functions report any
 * failure, a bad signature included, as false. Calls share no state, and OpenSSL objects are
 * mostly released through unique_ptr deleters.
 */
#include "tests/softskf/Oracle.h"

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>

namespace softskf::test {
namespace {

using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

// Turns a failed OpenSSL step into an exception named after that step, so a broken fixture stops
// the test instead of yielding garbage bytes.
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("OpenSSL oracle: ") + what);
}

Pkey sm2Public(const Bytes& xy) {
  // OpenSSL takes the uncompressed point form: the 0x04 prefix, then X | Y, so 64 bytes of xy
  // become 65. A wrong xy length is caught only when fromdata fails.
  Bytes point{0x04};
  point.insert(point.end(), xy.begin(), xy.end());
  // A length of 0 for the group name makes OpenSSL measure the string itself. The parameters point
  // into `point`, which stays alive until fromdata has copied it.
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char*>("SM2"), 0),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()), OSSL_PARAM_construct_end()};
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr), EVP_PKEY_CTX_free);
  EVP_PKEY* k = nullptr;
  // The EVP_PKEY_PUBLIC_KEY selection builds a key with no private part, which is enough for
  // verifying and encrypting.
  check(ctx && EVP_PKEY_fromdata_init(ctx.get()) == 1 &&
            EVP_PKEY_fromdata(ctx.get(), &k, EVP_PKEY_PUBLIC_KEY, params) == 1,
        "SM2 public key");
  return Pkey(k, EVP_PKEY_free);
}

Bytes integerBytes(const ASN1_TYPE* t) {
  check(t && t->type == V_ASN1_INTEGER, "INTEGER expected");
  std::unique_ptr<BIGNUM, decltype(&BN_free)> bn(ASN1_INTEGER_to_BN(t->value.integer, nullptr), BN_free);
  Bytes out(32);
  // Left-pads the big-endian value to exactly 32 bytes, so a coordinate whose top byte is zero
  // still gives 32 bytes. A value longer than 32 bytes makes BN_bn2binpad return -1, which throws.
  check(bn && BN_bn2binpad(bn.get(), out.data(), 32) == 32, "INTEGER value");
  return out;
}

Bytes octets(const ASN1_TYPE* t) {
  check(t && t->type == V_ASN1_OCTET_STRING, "OCTET STRING expected");
  // The pointer belongs to the parsed sequence, so the bytes are copied out before the caller
  // frees it.
  const uint8_t* p = ASN1_STRING_get0_data(t->value.octet_string);
  return Bytes(p, p + ASN1_STRING_length(t->value.octet_string));
}

}  // namespace

Bytes randomBytes(size_t n) {
  Bytes b(n);
  check(RAND_bytes(b.data(), static_cast<int>(n)) == 1, "random");
  return b;
}

Sm2Pair opensslSm2Pair() {
  // A fresh SM2 pair on each call, so tests importing it get keys unknown to the token.
  Pkey k(EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2"), EVP_PKEY_free);
  check(k != nullptr, "SM2 keygen");
  BIGNUM* d = nullptr;
  // 65 bytes are the 0x04 prefix plus 32-byte X and Y. The len == 65 check rejects any other point
  // encoding.
  uint8_t point[65];
  size_t len = 0;
  check(EVP_PKEY_get_bn_param(k.get(), OSSL_PKEY_PARAM_PRIV_KEY, &d) == 1 &&
            EVP_PKEY_get_octet_string_param(k.get(), OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &len) == 1 &&
            len == 65,
        "SM2 key export");
  Sm2Pair pair;
  pair.d.resize(32);
  // The private scalar is padded to 32 bytes, and BN_clear_free wipes it before releasing it.
  BN_bn2binpad(d, pair.d.data(), 32);
  BN_clear_free(d);
  // Skips the 0x04 prefix to keep only X | Y.
  pair.xy.assign(point + 1, point + 65);
  return pair;
}

bool opensslSm2VerifyDigest(const Bytes& xy, const Bytes& e, const Bytes& rs) {
  Pkey k = sm2Public(xy);
  std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(ECDSA_SIG_new(), ECDSA_SIG_free);
  // r is the first 32 bytes of rs and s the next 32. ECDSA_SIG_set0 takes ownership of both
  // BIGNUMs.
  ECDSA_SIG_set0(sig.get(), BN_bin2bn(rs.data(), 32, nullptr), BN_bin2bn(rs.data() + 32, 32, nullptr));
  uint8_t* der = nullptr;
  // With *der null, i2d allocates the DER buffer, which is freed below whether or not verification
  // ran.
  int derLen = i2d_ECDSA_SIG(sig.get(), &der);
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, k.get(), nullptr), EVP_PKEY_CTX_free);
  // e goes to EVP_PKEY_verify as the finished digest. No message hashing happens here.
  bool ok = derLen > 0 && ctx && EVP_PKEY_verify_init(ctx.get()) == 1 &&
            EVP_PKEY_verify(ctx.get(), der, static_cast<size_t>(derLen), e.data(), e.size()) == 1;
  OPENSSL_free(der);
  return ok;
}

Bytes opensslSm2Encrypt(const Bytes& xy, const Bytes& plain) {
  Pkey k = sm2Public(xy);
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, k.get(), nullptr), EVP_PKEY_CTX_free);
  size_t len = 0;
  // The first call with a null output only reports an upper bound on the size. The second call
  // writes the DER and lowers len to the real length, so parsing uses len rather than der.size().
  check(ctx && EVP_PKEY_encrypt_init(ctx.get()) == 1 &&
            EVP_PKEY_encrypt(ctx.get(), nullptr, &len, plain.data(), plain.size()) == 1,
        "SM2 encrypt size");
  Bytes der(len);
  check(EVP_PKEY_encrypt(ctx.get(), der.data(), &len, plain.data(), plain.size()) == 1, "SM2 encrypt");
  // SEQUENCE { x INTEGER, y INTEGER, hash OCTET STRING, cipher OCTET STRING }
  const uint8_t* p = der.data();
  // The deleter pops and frees every ASN1_TYPE element together with the stack.
  std::unique_ptr<ASN1_SEQUENCE_ANY, void (*)(ASN1_SEQUENCE_ANY*)> seq(
      d2i_ASN1_SEQUENCE_ANY(nullptr, &p, static_cast<long>(len)),
      [](ASN1_SEQUENCE_ANY* s) { sk_ASN1_TYPE_pop_free(s, ASN1_TYPE_free); });
  check(seq && sk_ASN1_TYPE_num(seq.get()) == 4, "SM2 ciphertext DER");
  // X1 and Y1 are padded to 32 bytes each, then C3 and C2 are appended. With a 32-byte C3 and a
  // 33-byte plaintext, the result is 64 + 32 + 33 = 129 bytes.
  Bytes raw = integerBytes(sk_ASN1_TYPE_value(seq.get(), 0));
  Bytes y = integerBytes(sk_ASN1_TYPE_value(seq.get(), 1));
  Bytes hash = octets(sk_ASN1_TYPE_value(seq.get(), 2));
  Bytes c2 = octets(sk_ASN1_TYPE_value(seq.get(), 3));
  raw.insert(raw.end(), y.begin(), y.end());
  raw.insert(raw.end(), hash.begin(), hash.end());
  raw.insert(raw.end(), c2.begin(), c2.end());
  return raw;
}

Bytes opensslSm4EcbEncrypt(const Bytes& key, const Bytes& plain) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  Bytes out(plain.size());
  int len = 0;
  // Padding is off and no final call is made, so only whole 16-byte blocks are encrypted. A
  // plaintext of any other length leaves len short and throws.
  check(ctx && EVP_EncryptInit_ex(ctx.get(), EVP_sm4_ecb(), nullptr, key.data(), nullptr) == 1 &&
            EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
            EVP_EncryptUpdate(ctx.get(), out.data(), &len, plain.data(), static_cast<int>(plain.size())) == 1 &&
            static_cast<size_t>(len) == plain.size(),
        "SM4-ECB");
  return out;
}

bool opensslRsaVerifySha256(const Bytes& modulus, const Bytes& exponent, const Bytes& digest, const Bytes& sig) {
  std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> bld(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
  std::unique_ptr<BIGNUM, decltype(&BN_free)> n(BN_bin2bn(modulus.data(), static_cast<int>(modulus.size()), nullptr),
                                                BN_free);
  std::unique_ptr<BIGNUM, decltype(&BN_free)> e(
      BN_bin2bn(exponent.data(), static_cast<int>(exponent.size()), nullptr), BN_free);
  OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get());
  OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get());
  std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(bld.get()), OSSL_PARAM_free);
  PkeyCtx fromCtx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), EVP_PKEY_CTX_free);
  EVP_PKEY* raw = nullptr;
  // The modulus and exponent are read as big-endian integers, and the key is built without a
  // private part.
  check(EVP_PKEY_fromdata_init(fromCtx.get()) == 1 &&
            EVP_PKEY_fromdata(fromCtx.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) == 1,
        "RSA public key");
  Pkey k(raw, EVP_PKEY_free);
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, k.get(), nullptr), EVP_PKEY_CTX_free);
  // With PKCS#1 v1.5 padding and SHA-256 set, the verifier expects `digest` to be the 32-byte
  // hash, which it wraps in a DigestInfo itself. Any failing step returns false.
  return EVP_PKEY_verify_init(ctx.get()) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1 &&
         EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) == 1 &&
         EVP_PKEY_verify(ctx.get(), sig.data(), sig.size(), digest.data(), digest.size()) == 1;
}

Bytes selfSignedCertificate(const char* commonName, std::string& pem) {
  // A throwaway P-256 key both certifies and signs. It is freed on return.
  Pkey k(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> x(X509_new(), X509_free);
  check(k && x, "certificate objects");
  // Version numbers are zero-based, so 2 means an X.509 v3 certificate.
  X509_set_version(x.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x.get()), 7);
  X509_gmtime_adj(X509_getm_notBefore(x.get()), 0);
  // The certificate is valid from now until 3600 seconds (one hour) later.
  X509_gmtime_adj(X509_getm_notAfter(x.get()), 3600);
  X509_NAME* name = X509_get_subject_name(x.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // Issuer equals subject, and the certificate is signed with its own key below, which makes it
  // self-signed.
  X509_set_issuer_name(x.get(), name);
  X509_set_pubkey(x.get(), k.get());
  check(X509_sign(x.get(), k.get(), EVP_sha256()) > 0, "certificate signature");
  uint8_t* der = nullptr;
  int n = i2d_X509(x.get(), &der);
  check(n > 0, "certificate DER");
  Bytes out(der, der + n);
  OPENSSL_free(der);
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  // BIO_get_mem_data points into the BIO's buffer without a terminating NUL, so the text is copied
  // with its explicit length while the BIO is still alive.
  PEM_write_bio_X509(bio.get(), x.get());
  char* data = nullptr;
  long len = BIO_get_mem_data(bio.get(), &data);
  pem.assign(data, static_cast<size_t>(len));
  return out;
}

}  // namespace softskf::test
