/*
 * Wraps OpenSSL's EVP interface for a container's RSA operations. Keys travel as DER and are
 * decoded into an owned EVP_PKEY for each call; the unique_ptr aliases free them on every return
 * path. Signing and verifying choose a digest from the input length, so a bare hash gets its
 * DigestInfo. Verification builds its key from an RSAPUBLICKEYBLOB rather than from DER.
 */
#include "softskf/RsaKeys.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>

#include "softskf/Boundary.h"

namespace softskf {
namespace {

using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
using Bn = std::unique_ptr<BIGNUM, decltype(&BN_free)>;

// The type is fixed to RSA, so the DER is read as an RSA private key; the result is null on any
// parse failure.
Pkey loadPrivate(const Bytes& der) {
  const uint8_t* p = der.data();
  return Pkey(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size())), EVP_PKEY_free);
}

Pkey loadPublic(const Bytes& der) {
  const uint8_t* p = der.data();
  return Pkey(d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size())), EVP_PKEY_free);
}

// The i2d call allocates the buffer when p is null. The bytes are copied out and the buffer is
// cleansed before it is freed, since it may hold private key material. A non-positive length gives
// empty bytes, which callers treat as failure.
Bytes toDer(EVP_PKEY* k, bool isPrivate) {
  uint8_t* p = nullptr;
  int n = isPrivate ? i2d_PrivateKey(k, &p) : i2d_PUBKEY(k, &p);
  if (n <= 0) return {};
  Bytes out(p, p + n);
  OPENSSL_clear_free(p, static_cast<size_t>(n));
  return out;
}

// An input length of 32, for example, selects SHA-256. Any length not listed gives null; then no
// digest is set and the data is padded as it stands.
const EVP_MD* digestForLength(size_t len) {
  switch (len) {
    case 16: return EVP_md5();
    case 20: return EVP_sha1();
    case 32: return EVP_sha256();
    case 48: return EVP_sha384();
    case 64: return EVP_sha512();
    default: return nullptr;
  }
}

Pkey fromBlob(const RSAPUBLICKEYBLOB& blob) {
  Pkey none(nullptr, EVP_PKEY_free);
  // Accepts 512 to 2048 bits in whole bytes, so 1028 is refused because it does not divide by 8.
  if (blob.BitLen < 512 || blob.BitLen > 2048 || blob.BitLen % 8) return none;
  size_t n = blob.BitLen / 8;
  // The modulus is right-aligned in the 256-byte field: for BitLen 1024, n is 128 and bytes
  // 128..255 are read. The exponent is all 4 bytes, big-endian.
  Bn mod(BN_bin2bn(blob.Modulus + sizeof blob.Modulus - n, static_cast<int>(n), nullptr), BN_free);
  Bn exp(BN_bin2bn(blob.PublicExponent, sizeof blob.PublicExponent, nullptr), BN_free);
  std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> bld(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
  if (!mod || !exp || !bld || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, mod.get()) ||
      !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, exp.get()))
    return none;
  std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(bld.get()),
                                                                  OSSL_PARAM_free);
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), EVP_PKEY_CTX_free);
  EVP_PKEY* k = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &k, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
    return none;
  return Pkey(k, EVP_PKEY_free);
}

}  // namespace

ULONG rsaGenerate(ULONG bits, Bytes& publicDer, Bytes& privateDer) {
  // Only 1024-bit and 2048-bit keys are generated.
  if (bits != 1024 && bits != 2048) return SAR_MODULUSLENERR;
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), EVP_PKEY_CTX_free);
  EVP_PKEY* raw = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), bits) != 1 ||
      EVP_PKEY_keygen(ctx.get(), &raw) != 1)
    return SAR_GENRSAKEYERR;
  Pkey k(raw, EVP_PKEY_free);
  publicDer = toDer(k.get(), false);
  privateDer = toDer(k.get(), true);
  // Either DER form being empty counts as a generation failure.
  return publicDer.empty() || privateDer.empty() ? SAR_GENRSAKEYERR : SAR_OK;
}

ULONG rsaPublicBlob(const Bytes& publicDer, RSAPUBLICKEYBLOB& blob) {
  Pkey k = loadPublic(publicDer);
  if (!k) return SAR_KEYINFOTYPEERR;
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  if (!EVP_PKEY_get_bn_param(k.get(), OSSL_PKEY_PARAM_RSA_N, &n) ||
      !EVP_PKEY_get_bn_param(k.get(), OSSL_PKEY_PARAM_RSA_E, &e)) {
    BN_free(n);
    return SAR_KEYINFOTYPEERR;
  }
  Bn nOwn(n, BN_free), eOwn(e, BN_free);
  std::memset(&blob, 0, sizeof blob);
  blob.AlgID = SGD_RSA;
  blob.BitLen = static_cast<ULONG>(BN_num_bits(n));
  // BN_bn2binpad left-pads with zeros, so a 1024-bit modulus lands in bytes 128..255 of Modulus,
  // where fromBlob reads it back.
  if (BN_num_bytes(n) > static_cast<int>(sizeof blob.Modulus) || BN_num_bytes(e) > 4) return SAR_MODULUSLENERR;
  BN_bn2binpad(n, blob.Modulus, sizeof blob.Modulus);
  BN_bn2binpad(e, blob.PublicExponent, sizeof blob.PublicExponent);
  return SAR_OK;
}

ULONG rsaSign(const Bytes& privateDer, const BYTE* data, size_t len, Bytes& signature) {
  Pkey k = loadPrivate(privateDer);
  if (!k) return SAR_KEYNOTFOUNTERR;
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, k.get(), nullptr), EVP_PKEY_CTX_free);
  const EVP_MD* md = digestForLength(len);
  size_t sigLen = 0;
  // The first EVP_PKEY_sign, with a null buffer, only reports the maximum signature size. The
  // second call writes the signature and may shorten sigLen.
  if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
      (md && EVP_PKEY_CTX_set_signature_md(ctx.get(), md) != 1) ||
      EVP_PKEY_sign(ctx.get(), nullptr, &sigLen, data, len) != 1)
    return SAR_FAIL;
  signature.resize(sigLen);
  if (EVP_PKEY_sign(ctx.get(), signature.data(), &sigLen, data, len) != 1) return SAR_INDATALENERR;
  signature.resize(sigLen);
  return SAR_OK;
}

ULONG rsaVerify(const RSAPUBLICKEYBLOB& blob, const BYTE* data, size_t len, const BYTE* sig, size_t sigLen) {
  Pkey k = fromBlob(blob);
  if (!k) return SAR_KEYINFOTYPEERR;
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, k.get(), nullptr), EVP_PKEY_CTX_free);
  const EVP_MD* md = digestForLength(len);
  if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
      (md && EVP_PKEY_CTX_set_signature_md(ctx.get(), md) != 1))
    return SAR_FAIL;
  // A mismatch and an internal error both give SAR_FAIL.
  return EVP_PKEY_verify(ctx.get(), sig, sigLen, data, len) == 1 ? SAR_OK : SAR_FAIL;
}

ULONG rsaDecrypt(const Bytes& privateDer, const BYTE* in, size_t len, Bytes& plain) {
  Pkey k = loadPrivate(privateDer);
  if (!k) return SAR_KEYNOTFOUNTERR;
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, k.get(), nullptr), EVP_PKEY_CTX_free);
  size_t outLen = 0;
  if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_decrypt(ctx.get(), nullptr, &outLen, in, len) != 1)
    return SAR_RSADECERR;
  plain.resize(outLen);
  // outLen from the sizing call is an upper bound. Once padding is removed the plaintext is
  // usually shorter, hence the second resize.
  if (EVP_PKEY_decrypt(ctx.get(), plain.data(), &outLen, in, len) != 1) return SAR_RSADECERR;
  plain.resize(outLen);
  return SAR_OK;
}

}  // namespace softskf
