/*
 * Wraps OpenSSL so the provider tests have an independent party. It builds RSA keys from DER or
 * writes them to it, verifies RSA and SM2 signatures, enciphers data for the providers to
 * decipher, and runs block ciphers in ECB with padding off. OpenSSL objects are held in unique_ptr
 * with their matching free function, so they are released both on return and when check throws.
 * The encrypt and key helpers throw std::runtime_error on failure, while the verify helpers return
 * false. The SM2 helpers convert between OpenSSL's DER forms and the raw r || s and X || Y || C3
 * || C2 forms the providers use.
 */
#include "tests/platform/CryptoOracle.h"

#include <openssl/asn1t.h>
#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace sigvale::test {

namespace {

using CtxPtr = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
// Sixteen-byte signer identifier, passed to EVP_PKEY_CTX_set1_id with an explicit length of 16 so
// no terminator is included. The provider's Z must be computed from this same identifier for
// sm2Verify to succeed.
const char kDefaultId[] = "1234567812345678";

// Turns an OpenSSL status into an exception carrying `what`. Callers chain several calls with &&,
// so the message names the group of steps rather than the call that failed.
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

// Converts an ASN.1 INTEGER to a fixed-width big-endian buffer, left-padded with zeros. For
// example, a coordinate whose top byte is zero is 31 bytes in DER but comes back as 32 here. t
// must hold an INTEGER.
Bytes integerBytes(const ASN1_TYPE* t, size_t width) {
  std::unique_ptr<BIGNUM, decltype(&BN_free)> bn(ASN1_INTEGER_to_BN(t->value.integer, nullptr), BN_free);
  Bytes out(width);
  BN_bn2binpad(bn.get(), out.data(), static_cast<int>(width));
  return out;
}

}  // namespace

// Takes its argument by value and returns it reversed, converting between the providers'
// little-endian byte strings and OpenSSL's big-endian ones.
Bytes reversed(Bytes b) {
  std::reverse(b.begin(), b.end());
  return b;
}

// Parses PKCS#1 RSAPublicKey DER; d2i advances only the local pointer p. Bad input gives an empty
// PkeyPtr instead of an exception, which the tests check with ASSERT_TRUE(pub).
PkeyPtr rsaPublicFromDer(const Bytes& der) {
  const unsigned char* p = der.data();
  return PkeyPtr(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size())), EVP_PKEY_free);
}

// Returns true only when both init and verify return 1, so a wrong signature gives false, not an
// exception. The digest is fetched by name, so md must be a name OpenSSL knows.
bool rsaVerify(EVP_PKEY* pub, const char* md, const Bytes& data, const Bytes& sig) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  return EVP_DigestVerifyInit_ex(ctx.get(), nullptr, md, nullptr, nullptr, pub, nullptr) == 1 &&
         EVP_DigestVerify(ctx.get(), sig.data(), sig.size(), data.data(), data.size()) == 1;
}

// Works in two passes: the first EVP_PKEY_encrypt, with a null output, only reports the maximum
// size in n. The second writes the ciphertext and sets n to the real length, hence the resize.
// PKCS#1 v1.5 padding is set explicitly, and the result is big-endian.
Bytes rsaEncrypt(EVP_PKEY* pub, const Bytes& plain) {
  CtxPtr ctx(EVP_PKEY_CTX_new(pub, nullptr), EVP_PKEY_CTX_free);
  size_t n = 0;
  check(EVP_PKEY_encrypt_init(ctx.get()) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1 &&
            EVP_PKEY_encrypt(ctx.get(), nullptr, &n, plain.data(), plain.size()) == 1,
        "rsa encrypt");
  Bytes out(n);
  check(EVP_PKEY_encrypt(ctx.get(), out.data(), &n, plain.data(), plain.size()) == 1, "rsa encrypt");
  out.resize(n);
  return out;
}

// Uses OpenSSL's default public exponent and returns an empty PkeyPtr on failure.
PkeyPtr rsaGenerate(int bits) { return PkeyPtr(EVP_RSA_gen(static_cast<unsigned>(bits)), EVP_PKEY_free); }

// i2d allocates the buffer itself when *der is null, so the bytes are copied into a vector and the
// OpenSSL buffer is freed.
Bytes rsaPrivateDer(EVP_PKEY* key) {
  unsigned char* der = nullptr;
  const int n = i2d_PrivateKey(key, &der);  // RSAPrivateKey for an RSA key
  check(n > 0, "rsa der");
  Bytes out(der, der + n);
  OPENSSL_free(der);
  return out;
}

// Writes the PKCS#1 RSAPublicKey DER that rsaPublicFromDer reads, so tests can compare it with the
// provider's exported public half.
Bytes rsaPublicDer(EVP_PKEY* key) {
  unsigned char* der = nullptr;
  const int n = i2d_PublicKey(key, &der);
  check(n > 0, "rsa public der");
  Bytes out(der, der + n);
  OPENSSL_free(der);
  return out;
}

// Prefixes 0x04, the SEC1 uncompressed-point marker, to X || Y and imports the point as an SM2
// public key through OSSL_PARAM. xy is expected to be a 32-byte X followed by a 32-byte Y.
PkeyPtr sm2PublicFromXY(const Bytes& xy) {
  Bytes point{0x04};
  point.insert(point.end(), xy.begin(), xy.end());
  std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> bld(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
  OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, "SM2", 0);
  OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size());
  std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(bld.get()), OSSL_PARAM_free);
  CtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr), EVP_PKEY_CTX_free);
  EVP_PKEY* key = nullptr;
  check(EVP_PKEY_fromdata_init(ctx.get()) == 1 &&
            EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) == 1,
        "sm2 key");
  return PkeyPtr(key, EVP_PKEY_free);
}

// rs must hold at least 64 bytes: r, then s, each 32 bytes big-endian. The pair is re-encoded as
// the DER signature OpenSSL verifies.
bool sm2Verify(EVP_PKEY* pub, const Bytes& data, const Bytes& rs) {
  // r || s to DER SEQUENCE { INTEGER r, INTEGER s }.
  std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(ECDSA_SIG_new(), ECDSA_SIG_free);
  // set0 hands both BIGNUMs to sig, so they are freed with it.
  ECDSA_SIG_set0(sig.get(), BN_bin2bn(rs.data(), 32, nullptr), BN_bin2bn(rs.data() + 32, 32, nullptr));
  unsigned char* der = nullptr;
  const int n = i2d_ECDSA_SIG(sig.get(), &der);
  Bytes derSig(der, der + n);
  OPENSSL_free(der);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // A separate key context carries the identifier. Attaching it to md before DigestVerifyInit
  // makes OpenSSL compute Z from kDefaultId and hash Z || data with SM3.
  CtxPtr pctx(EVP_PKEY_CTX_new(pub, nullptr), EVP_PKEY_CTX_free);
  EVP_PKEY_CTX_set1_id(pctx.get(), kDefaultId, 16);
  EVP_MD_CTX_set_pkey_ctx(md.get(), pctx.get());
  // data is the raw message, because OpenSSL adds Z itself. The tests therefore sign
  // concat(zOf(xy), msg) on the provider side but verify msg alone.
  return EVP_DigestVerifyInit(md.get(), nullptr, EVP_sm3(), nullptr, pub) == 1 &&
         EVP_DigestVerify(md.get(), derSig.data(), derSig.size(), data.data(), data.size()) == 1;
}

// OpenSSL returns SM2 ciphertext as DER, while the provider takes the raw X || Y || C3 || C2, so
// the result is re-laid out. The first encrypt call reports an upper bound; after the second, n is
// the real DER length and bounds the parse.
Bytes sm2Encrypt(EVP_PKEY* pub, const Bytes& plain) {
  CtxPtr ctx(EVP_PKEY_CTX_new(pub, nullptr), EVP_PKEY_CTX_free);
  size_t n = 0;
  check(EVP_PKEY_encrypt_init(ctx.get()) == 1 && EVP_PKEY_encrypt(ctx.get(), nullptr, &n, plain.data(), plain.size()) == 1,
        "sm2 encrypt");
  Bytes der(n);
  check(EVP_PKEY_encrypt(ctx.get(), der.data(), &n, plain.data(), plain.size()) == 1, "sm2 encrypt");
  // SEQUENCE { x INTEGER, y INTEGER, C3 OCTET STRING, C2 OCTET STRING } to X || Y || C3 || C2.
  const unsigned char* p = der.data();
  std::unique_ptr<ASN1_SEQUENCE_ANY, void (*)(ASN1_SEQUENCE_ANY*)> seq(
      d2i_ASN1_SEQUENCE_ANY(nullptr, &p, static_cast<long>(n)),
      [](ASN1_SEQUENCE_ANY* s) { sk_ASN1_TYPE_pop_free(s, ASN1_TYPE_free); });
  // Requires exactly four elements before indexing 0 to 3; the code reads them as INTEGER,
  // INTEGER, OCTET STRING, OCTET STRING.
  check(seq && sk_ASN1_TYPE_num(seq.get()) == 4, "sm2 cipher der");
  // Coordinates are padded to 32 bytes each, fixing the layout: X at 0..31, Y at 32..63, the
  // 32-byte SM3 value C3 at 64..95, then C2, which is as long as plain.
  Bytes out = integerBytes(sk_ASN1_TYPE_value(seq.get(), 0), 32);
  const Bytes y = integerBytes(sk_ASN1_TYPE_value(seq.get(), 1), 32);
  out.insert(out.end(), y.begin(), y.end());
  // Elements 2 and 3 are C3 and then C2, already in the order the raw layout wants.
  for (int i = 2; i < 4; ++i) {
    const ASN1_OCTET_STRING* o = sk_ASN1_TYPE_value(seq.get(), i)->value.octet_string;
    out.insert(out.end(), o->data, o->data + o->length);
  }
  return out;
}

// Padding is off, so data must be a whole number of blocks, or EncryptFinal fails and check
// throws. An unknown cipher name also throws, because c is null. out has one spare block of room;
// len + tail bytes are kept, which equals data.size() on success.
Bytes ecbEncrypt(const char* cipher, const Bytes& key, const Bytes& data) {
  std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> c(EVP_CIPHER_fetch(nullptr, cipher, nullptr), EVP_CIPHER_free);
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  Bytes out(data.size() + 16);
  int len = 0, tail = 0;
  check(c && EVP_EncryptInit_ex(ctx.get(), c.get(), nullptr, key.data(), nullptr) == 1 &&
            EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
            EVP_EncryptUpdate(ctx.get(), out.data(), &len, data.data(), static_cast<int>(data.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx.get(), out.data() + len, &tail) == 1,
        "ecb");
  out.resize(static_cast<size_t>(len + tail));
  return out;
}

// Walks root recursively, reads each regular file whole in binary, and records its path if needle
// occurs anywhere in it. Files named skipFileName are left out, so a store that holds a secret on
// purpose can be excluded. A missing root makes the directory iterator throw.
std::vector<std::string> filesContaining(const std::string& root, const Bytes& needle, const std::string& skipFileName) {
  std::vector<std::string> hits;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().filename() == skipFileName) continue;
    std::ifstream f(entry.path(), std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) != bytes.end()) {
      hits.push_back(entry.path().string());
    }
  }
  return hits;
}

}  // namespace sigvale::test
