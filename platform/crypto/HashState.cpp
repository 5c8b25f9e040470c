/*
 * Implements hash objects behind one HashState interface: create picks OpenSSL's EVP digests for
 * MD5, SHA-1 and SHA-256 and the sm::Sm3 class for SM3. update feeds data through absorb until the
 * value is first taken or set. value runs finish once and caches the result, so repeated calls
 * return the same bytes and later updates are refused.
 */
#include "platform/crypto/HashState.h"

#include <openssl/evp.h>

#include "sm/Sm3.h"
#include "platform/crypto/CryptoApi.h"
#include "platform/crypto/SoftKeys.h"

namespace sigvale::platform {

namespace {

class EvpHash final : public HashState {
 public:
  EvpHash(ALG_ID alg, const EVP_MD* md) : HashState(alg, static_cast<size_t>(EVP_MD_get_size(md))), ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
    // A failed context allocation or init leaves ok_ false, and create then reports NTE_FAIL.
    ok_ = ctx_ && EVP_DigestInit_ex(ctx_.get(), md, nullptr) == 1;
  }
  bool ok() const { return ok_; }

 protected:
  // Errors are sticky: once an update fails, later ones are skipped and finish reports the
  // failure.
  void absorb(const uint8_t* data, size_t n) override { ok_ = ok_ && EVP_DigestUpdate(ctx_.get(), data, n) == 1; }
  bool finish(uint8_t* out) override { return ok_ && EVP_DigestFinal_ex(ctx_.get(), out, nullptr) == 1; }

 private:
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx_{nullptr, EVP_MD_CTX_free};
  bool ok_ = false;
};

class Sm3Hash final : public HashState {
 public:
  Sm3Hash() : HashState(CALG_SM3, sm::kSm3DigestLen) {}

 protected:
  void absorb(const uint8_t* data, size_t n) override { sm3_.update(data, n); }
  bool finish(uint8_t* out) override {
    sm3_.final(out);
    return true;
  }

 private:
  sm::Sm3 sm3_;
};

}  // namespace

DWORD HashState::create(ALG_ID alg, std::unique_ptr<HashState>& out) {
  if (alg == CALG_SM3) {
    out = std::make_unique<Sm3Hash>();
    return ERROR_SUCCESS;
  }
  const EVP_MD* md = alg == CALG_MD5 ? EVP_md5() : alg == CALG_SHA1 ? EVP_sha1() : alg == CALG_SHA_256 ? EVP_sha256() : nullptr;
  if (md == nullptr) return NTE_BAD_ALGID;
  auto h = std::make_unique<EvpHash>(alg, md);
  if (!h->ok()) return NTE_FAIL;
  out = std::move(h);
  return ERROR_SUCCESS;
}

DWORD HashState::update(const uint8_t* data, size_t n) {
  if (done_) return NTE_BAD_HASH_STATE;
  if (n) absorb(data, n);
  return ERROR_SUCCESS;
}

DWORD HashState::setValue(const uint8_t* data, size_t n) {
  // A set value replaces anything absorbed so far; finish is never run for it, and value returns
  // these bytes.
  if (n != size_) return NTE_BAD_LEN;
  value_.assign(data, data + n);
  done_ = true;
  return ERROR_SUCCESS;
}

DWORD HashState::value(std::vector<uint8_t>& out) {
  if (!done_) {
    value_.assign(size_, 0);
    if (!finish(value_.data())) return NTE_FAIL;
    done_ = true;
  }
  out = value_;
  return ERROR_SUCCESS;
}

}  // namespace sigvale::platform
