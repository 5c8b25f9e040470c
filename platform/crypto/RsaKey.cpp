// The RSA engine: PKCS#1 v1.5 signatures and encryption on OpenSSL, little-endian at the
// interface as the platform's providers hand them out.
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>

#include "platform/crypto/Blobs.h"
#include "platform/crypto/CryptoApi.h"
#include "platform/crypto/SoftKeys.h"

namespace sigvale::platform {

namespace {

// An AsymKey over an OpenSSL RSA object. priv_ records whether the private half is present, and
// every private operation checks it first. OpenSSL works big-endian, so each signature or
// ciphertext that crosses this interface is byte-reversed on the way in or on the way out.
class RsaKey final : public AsymKey {
 public:
  RsaKey(ALG_ID alg, RsaPtr rsa, bool priv) : alg_(alg), rsa_(std::move(rsa)), priv_(priv) {}
  ALG_ID algId() const override { return alg_; }
  void setAlgId(ALG_ID alg) override { alg_ = alg; }
  DWORD bits() const override { return static_cast<DWORD>(RSA_bits(rsa_.get())); }
  bool hasPrivate() const override { return priv_; }

  // Takes the DigestInfo prefix for hashAlg, appends the digest and signs with PKCS#1 v1.5
  // padding. The digest must be exactly hashLength(hashAlg) bytes, for example 32 for
  // CALG_SHA_256. An unknown hash gives an empty prefix and NTE_BAD_ALGID.
  DWORD signHash(ALG_ID hashAlg, const std::vector<uint8_t>& digest, std::vector<uint8_t>& sig) const override {
    if (!priv_) return NTE_NO_KEY;
    std::vector<uint8_t> info = digestInfoPrefix(hashAlg);
    if (info.empty() || digest.size() != hashLength(hashAlg)) return NTE_BAD_ALGID;
    info.insert(info.end(), digest.begin(), digest.end());
    sig.assign(static_cast<size_t>(RSA_size(rsa_.get())), 0);
    const int n = RSA_private_encrypt(static_cast<int>(info.size()), info.data(), sig.data(), rsa_.get(),
                                      RSA_PKCS1_PADDING);
    if (n <= 0) return NTE_FAIL;
    sig.resize(static_cast<size_t>(n));
    // OpenSSL writes the signature big-endian, so it is reversed into the little-endian order the
    // provider interface uses.
    std::reverse(sig.begin(), sig.end());
    return ERROR_SUCCESS;
  }

  // Recovers the padded block with the public key and compares it with prefix plus digest using
  // CRYPTO_memcmp. A decode failure, a length mismatch or differing bytes all report
  // NTE_BAD_SIGNATURE.
  DWORD verifyHash(ALG_ID hashAlg, const std::vector<uint8_t>& digest, const std::vector<uint8_t>& sig) const override {
    std::vector<uint8_t> expect = digestInfoPrefix(hashAlg);
    if (expect.empty()) return NTE_BAD_ALGID;
    expect.insert(expect.end(), digest.begin(), digest.end());
    // The caller's little-endian signature is turned big-endian before OpenSSL sees it.
    std::vector<uint8_t> be(sig.rbegin(), sig.rend());
    std::vector<uint8_t> out(static_cast<size_t>(RSA_size(rsa_.get())));
    const int n = RSA_public_decrypt(static_cast<int>(be.size()), be.data(), out.data(), rsa_.get(), RSA_PKCS1_PADDING);
    if (n <= 0 || static_cast<size_t>(n) != expect.size() || CRYPTO_memcmp(out.data(), expect.data(), expect.size()) != 0) {
      return NTE_BAD_SIGNATURE;
    }
    return ERROR_SUCCESS;
  }

  DWORD decrypt(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) const override {
    if (!priv_) return NTE_NO_KEY;
    // Ciphertext must be exactly the modulus size, for example 256 bytes for a 2048-bit key. It is
    // reversed into big-endian before decryption.
    if (in.size() != static_cast<size_t>(RSA_size(rsa_.get()))) return NTE_BAD_DATA;
    std::vector<uint8_t> be(in.rbegin(), in.rend());
    out.assign(be.size(), 0);
    const int n = RSA_private_decrypt(static_cast<int>(be.size()), be.data(), out.data(), rsa_.get(), RSA_PKCS1_PADDING);
    // On failure out is emptied, so no partial plaintext reaches the caller.
    if (n < 0) {
      out.clear();
      return NTE_BAD_DATA;
    }
    out.resize(static_cast<size_t>(n));
    return ERROR_SUCCESS;
  }

  DWORD encrypt(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) const override {
    const auto size = static_cast<size_t>(RSA_size(rsa_.get()));
    // PKCS#1 v1.5 padding needs at least 11 bytes. A 2048-bit key (256-byte modulus) therefore
    // accepts at most 245 bytes of plaintext.
    if (in.size() + 11 > size) return NTE_BAD_LEN;
    out.assign(size, 0);
    const int n = RSA_public_encrypt(static_cast<int>(in.size()), in.data(), out.data(), rsa_.get(), RSA_PKCS1_PADDING);
    if (n <= 0) return NTE_FAIL;
    out.resize(static_cast<size_t>(n));
    std::reverse(out.begin(), out.end());
    return ERROR_SUCCESS;
  }

  std::vector<uint8_t> publicBlob() const override { return rsaPublicBlob(alg_, rsa_.get()); }

  DWORD privateBlob(std::vector<uint8_t>& out) const override {
    if (!priv_) return NTE_BAD_KEY_STATE;
    out = rsaPrivateBlob(alg_, rsa_.get());
    return ERROR_SUCCESS;
  }

  // The DER RSAPrivateKey encoding is the form that gets sealed into storage. OpenSSL's buffer is
  // wiped as it is freed.
  DWORD secretForm(std::vector<uint8_t>& out) const override {
    if (!priv_) return NTE_BAD_KEY_STATE;
    unsigned char* der = nullptr;
    const int n = i2d_RSAPrivateKey(rsa_.get(), &der);
    if (n <= 0) return NTE_FAIL;
    out.assign(der, der + n);
    OPENSSL_clear_free(der, static_cast<size_t>(n));
    return ERROR_SUCCESS;
  }

 private:
  ALG_ID alg_;
  RsaPtr rsa_;
  bool priv_;
};

}  // namespace

DWORD generateRsaKey(ALG_ID alg, DWORD bits, std::unique_ptr<AsymKey>& out) {
  // Zero selects 1024 bits. Any other value must lie between 1024 and 4096 and be a multiple of 8:
  // 2048 passes, while 2050 fails with NTE_BAD_FLAGS.
  if (bits == 0) bits = 1024;
  if (bits < 1024 || bits > 4096 || bits % 8 != 0) return NTE_BAD_FLAGS;
  RsaPtr rsa(RSA_new());
  // The public exponent is RSA_F4, 65537.
  std::unique_ptr<BIGNUM, decltype(&BN_free)> e(BN_new(), BN_free);
  if (!rsa || !e || !BN_set_word(e.get(), RSA_F4) ||
      RSA_generate_key_ex(rsa.get(), static_cast<int>(bits), e.get(), nullptr) != 1) {
    return NTE_FAIL;
  }
  out = std::make_unique<RsaKey>(alg, std::move(rsa), true);
  return ERROR_SUCCESS;
}

// The blob header decides the result. A PUBLICKEYBLOB yields a key without a private half, a
// PRIVATEKEYBLOB one with it, and any other type NTE_BAD_TYPE. The header's algorithm must be
// CALG_RSA_SIGN or CALG_RSA_KEYX.
DWORD rsaKeyFromBlob(const std::vector<uint8_t>& blob, std::unique_ptr<AsymKey>& out) {
  uint8_t type = 0;
  uint32_t alg = 0;
  if (!readBlobHeader(blob.data(), blob.size(), type, alg)) return NTE_BAD_DATA;
  if (!isRsaKeyAlg(alg)) return NTE_BAD_ALGID;
  if (type == PUBLICKEYBLOB) {
    RsaPtr rsa = rsaFromPublicBlob(blob.data(), blob.size());
    if (!rsa) return NTE_BAD_DATA;
    out = std::make_unique<RsaKey>(alg, std::move(rsa), false);
    return ERROR_SUCCESS;
  }
  if (type == PRIVATEKEYBLOB) {
    RsaPtr rsa = rsaFromPrivateBlob(blob.data(), blob.size());
    if (!rsa) return NTE_BAD_DATA;
    out = std::make_unique<RsaKey>(alg, std::move(rsa), true);
    return ERROR_SUCCESS;
  }
  return NTE_BAD_TYPE;
}

// Parses the DER written by secretForm. That DER holds no algorithm, so alg comes from the
// caller's stored record.
DWORD rsaKeyFromSecret(ALG_ID alg, const std::vector<uint8_t>& secret, std::unique_ptr<AsymKey>& out) {
  const unsigned char* p = secret.data();
  RsaPtr rsa(d2i_RSAPrivateKey(nullptr, &p, static_cast<long>(secret.size())));
  if (!rsa) return NTE_BAD_DATA;
  out = std::make_unique<RsaKey>(alg, std::move(rsa), true);
  return ERROR_SUCCESS;
}

}  // namespace sigvale::platform
