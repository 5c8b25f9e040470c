// The SM2 engine: the system's own SM2 (sm/) with the provider forms r || s and
// X || Y || C3 || C2, and the 80- and 120-byte key blobs.
#include <openssl/crypto.h>

#include <cstring>

#include "sm/Sm2.h"
#include "platform/crypto/Blobs.h"
#include "platform/crypto/CryptoApi.h"
#include "platform/crypto/SoftKeys.h"

namespace sigvale::platform {

namespace {

// An AsymKey over the sm/ SM2 classes. A key made from a private key keeps pri_ and points pub_ at
// its public half. A public-only key leaves pri_ unloaded and points pub_ at pubOnly_. Because
// pub_ addresses a member of the same object, it stays valid only while the object stays where it
// was built; the factories below create it only with make_unique.
class Sm2Key final : public AsymKey {
 public:
  // pri_ is declared before pub_, so pri_ is already constructed when its public half is taken.
  // pubOnly_ likewise precedes pub_ for the second constructor.
  Sm2Key(ALG_ID alg, sm::Sm2PriKey pri) : alg_(alg), pri_(std::move(pri)), pub_(&pri_.pub()) {}
  Sm2Key(ALG_ID alg, sm::Sm2PubKey pub) : alg_(alg), pubOnly_(std::move(pub)), pub_(&pubOnly_) {}
  ALG_ID algId() const override { return alg_; }
  void setAlgId(ALG_ID alg) override { alg_ = alg; }
  DWORD bits() const override { return 256; }
  bool hasPrivate() const override { return pri_.loaded(); }

  // The hash algorithm is ignored and the digest is signed as given. It must be exactly
  // kSm2DigestLen bytes and yields a kSm2SigLen-byte r || s.
  DWORD signHash(ALG_ID, const std::vector<uint8_t>& digest, std::vector<uint8_t>& sig) const override {
    if (!pri_.loaded()) return NTE_NO_KEY;
    if (digest.size() != sm::kSm2DigestLen) return NTE_BAD_HASH;
    sig.assign(sm::kSm2SigLen, 0);
    return pri_.signDigest(digest.data(), sig.data()) ? ERROR_SUCCESS : NTE_FAIL;
  }

  DWORD verifyHash(ALG_ID, const std::vector<uint8_t>& digest, const std::vector<uint8_t>& sig) const override {
    // A digest or signature of the wrong size is reported as a bad signature, not as a separate
    // error.
    if (digest.size() != sm::kSm2DigestLen || sig.size() != sm::kSm2SigLen) return NTE_BAD_SIGNATURE;
    return pub_->verifyDigest(digest.data(), sig.data()) ? ERROR_SUCCESS : NTE_BAD_SIGNATURE;
  }

  DWORD decrypt(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) const override {
    if (!pri_.loaded()) return NTE_NO_KEY;
    // Input no longer than the fixed ciphertext overhead can carry no message, so it is rejected
    // before the library call.
    if (in.size() <= sm::kSm2CipherOverhead) return NTE_BAD_DATA;
    return pri_.decrypt(in.data(), in.size(), out) ? ERROR_SUCCESS : NTE_BAD_DATA;
  }

  DWORD encrypt(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) const override {
    if (in.empty()) return NTE_BAD_LEN;
    return pub_->encrypt(in.data(), in.size(), out) ? ERROR_SUCCESS : NTE_FAIL;
  }

  std::vector<uint8_t> publicBlob() const override { return sm2PublicBlob(alg_, pub_->xy()); }

  DWORD privateBlob(std::vector<uint8_t>& out) const override {
    uint8_t d[sm::kSm2PriLen];
    // d is exported into a stack buffer, which is wiped once the blob has been built.
    if (!pri_.loaded() || !pri_.exportPrivate(d)) return NTE_BAD_KEY_STATE;
    out = sm2PrivateBlob(alg_, pub_->xy(), d);
    OPENSSL_cleanse(d, sizeof d);
    return ERROR_SUCCESS;
  }

  // d || X || Y: the public point sealed with d spares a d·G multiply on every load.
  DWORD secretForm(std::vector<uint8_t>& out) const override {
    out.assign(kSecretLen, 0);
    // d fills the first kSm2PriLen bytes and the point the rest.
    if (!pri_.loaded() || !pri_.exportPrivate(out.data())) return NTE_BAD_KEY_STATE;
    std::memcpy(out.data() + sm::kSm2PriLen, pub_->xy(), sm::kSm2PointLen);
    return ERROR_SUCCESS;
  }
  // Only the full d-plus-point length counts as current. A record holding d alone makes getUserKey
  // seal the key again.
  bool secretFormCurrent(const std::vector<uint8_t>& secret) const override { return secret.size() == kSecretLen; }

  static constexpr size_t kSecretLen = sm::kSm2PriLen + sm::kSm2PointLen;

 private:
  ALG_ID alg_;
  sm::Sm2PriKey pri_;
  sm::Sm2PubKey pubOnly_;
  const sm::Sm2PubKey* pub_;
};

}  // namespace

DWORD generateSm2Key(ALG_ID alg, DWORD bits, std::unique_ptr<AsymKey>& out) {
  // SM2 has one size: 0 and 256 are accepted, and any other value fails with NTE_BAD_FLAGS.
  if (bits != 0 && bits != 256) return NTE_BAD_FLAGS;
  sm::Sm2PriKey pri;
  if (!pri.generate()) return NTE_FAIL;
  out = std::make_unique<Sm2Key>(alg, std::move(pri));
  return ERROR_SUCCESS;
}

// A public blob must be exactly kSm2PublicBlobLen bytes, with the point read from byte 16. A
// private blob must be exactly kSm2PrivateBlobLen bytes, with d at kSm2PrivD.
DWORD sm2KeyFromBlob(const std::vector<uint8_t>& blob, std::unique_ptr<AsymKey>& out) {
  uint8_t type = 0;
  uint32_t alg = 0;
  if (!readBlobHeader(blob.data(), blob.size(), type, alg)) return NTE_BAD_DATA;
  if (!isSm2Alg(alg)) return NTE_BAD_ALGID;
  if (type == PUBLICKEYBLOB) {
    if (blob.size() != kSm2PublicBlobLen) return NTE_BAD_DATA;
    sm::Sm2PubKey pub;
    if (!pub.load(blob.data() + 16)) return NTE_BAD_DATA;
    out = std::make_unique<Sm2Key>(alg, std::move(pub));
    return ERROR_SUCCESS;
  }
  if (type != PRIVATEKEYBLOB) return NTE_BAD_TYPE;
  if (blob.size() != kSm2PrivateBlobLen) return NTE_BAD_DATA;
  sm::Sm2PriKey pri;
  if (!pri.load(blob.data() + kSm2PrivD)) return NTE_BAD_DATA;
  // The public half in the blob must be the one of d: a wrongly unwrapped d shows here.
  if (std::memcmp(pri.pub().xy(), blob.data() + kSm2PrivX, sm::kSm2PointLen) != 0) return NTE_BAD_DATA;
  out = std::make_unique<Sm2Key>(alg, std::move(pri));
  return ERROR_SUCCESS;
}

// Exactly two sizes are accepted: d followed by the point, both loaded together, or d alone. Any
// other length is NTE_BAD_DATA.
DWORD sm2KeyFromSecret(ALG_ID alg, const std::vector<uint8_t>& secret, std::unique_ptr<AsymKey>& out) {
  sm::Sm2PriKey pri;
  // Records sealed before the point was kept hold d alone: the point is then derived.
  const bool ok = secret.size() == Sm2Key::kSecretLen ? pri.load(secret.data(), secret.data() + sm::kSm2PriLen)
                  : secret.size() == sm::kSm2PriLen  ? pri.load(secret.data())
                                                     : false;
  if (!ok) return NTE_BAD_DATA;
  out = std::make_unique<Sm2Key>(alg, std::move(pri));
  return ERROR_SUCCESS;
}

}  // namespace sigvale::platform
