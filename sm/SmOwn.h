#pragma once
// Owning wrappers for the OpenSSL arithmetic objects used by the SM2 code.
#include <openssl/bn.h>
#include <openssl/ec.h>

#include <memory>

namespace sigvale::sm {

struct BnFree {
  void operator()(BIGNUM* p) const { BN_clear_free(p); }
};
struct BnCtxFree {
  void operator()(BN_CTX* p) const { BN_CTX_free(p); }
};
struct EcPointFree {
  void operator()(EC_POINT* p) const { EC_POINT_clear_free(p); }
};
struct EcGroupFree {
  void operator()(EC_GROUP* p) const { EC_GROUP_free(p); }
};
using BnPtr = std::unique_ptr<BIGNUM, BnFree>;
using BnCtxPtr = std::unique_ptr<BN_CTX, BnCtxFree>;
using EcPointPtr = std::unique_ptr<EC_POINT, EcPointFree>;
using EcGroupPtr = std::unique_ptr<EC_GROUP, EcGroupFree>;

// BN_CTX_start/BN_CTX_end as a scope.
class BnFrame {
 public:
  explicit BnFrame(BN_CTX* ctx) : ctx_(ctx) { BN_CTX_start(ctx_); }
  ~BnFrame() { BN_CTX_end(ctx_); }
  BnFrame(const BnFrame&) = delete;
  BnFrame& operator=(const BnFrame&) = delete;
  // Null when memory runs out; BN_CTX_end still balances.
  BIGNUM* get() { return BN_CTX_get(ctx_); }

 private:
  BN_CTX* ctx_;
};

// Wipes a secret temporary of a shared BN_CTX when the scope ends (the context outlives it).
class BnWipe {
 public:
  explicit BnWipe(BIGNUM* b) : b_(b) {}
  ~BnWipe() {
    if (b_ != nullptr) BN_clear(b_);
  }
  BnWipe(const BnWipe&) = delete;
  BnWipe& operator=(const BnWipe&) = delete;

 private:
  BIGNUM* b_;
};

}  // namespace sigvale::sm
