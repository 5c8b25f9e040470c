// Compares the SM2 field, scalar and point arithmetic with OpenSSL 3's big numbers and generic
// curve code on the fuzzer's bytes: two field elements, two scalars and a point (a multiple of G).
// Any difference aborts.
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "sm/Sm2Field.h"
#include "sm/Sm2Point.h"

namespace {

namespace sm = sigvale::sm;

// Holds the SM2 group from OpenSSL, one shared BN_CTX, and the curve prime p and group order n,
// read once from the group. It aborts if any part fails to set up, so no comparison runs against a
// missing reference value.
struct Ossl {
  EC_GROUP* group = EC_GROUP_new_by_curve_name(NID_sm2);
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM* p = BN_new();
  BIGNUM* n = BN_new();
  Ossl() {
    if (!group || !ctx || !EC_GROUP_get_curve(group, p, nullptr, nullptr, ctx) || !EC_GROUP_get_order(group, n, ctx))
      std::abort();
  }
};
// The function-local static builds the OpenSSL objects on the first input and reuses them for
// every later input.
const Ossl& ossl() {
  static const Ossl o;
  return o;
}

using BnPtr = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
// Reads exactly 32 bytes as a big-endian number into a new BIGNUM that the unique_ptr frees.
BnPtr bn(const uint8_t* b) { return BnPtr(BN_bin2bn(b, 32, nullptr), BN_free); }

// Compares both values as 32-byte big-endian encodings. BN_bn2binpad returns -1 when want does not
// fit in 32 bytes, and that case aborts as a mismatch too.
void expectEqual(const sm::U256& ours, const BIGNUM* want) {
  uint8_t a[32], b[32];
  sm::u256ToBytes(a, ours);
  if (BN_bn2binpad(want, b, 32) != 32 || std::memcmp(a, b, 32) != 0) std::abort();
}

// One modulus: a·b, a ± b, a^-1 with a, b reduced below it first.
void fieldOps(const uint8_t* ab, const sm::MontModulus& m, const BIGNUM* mod, bool prime) {
  const Ossl& o = ossl();
  BnPtr a = bn(ab), b = bn(ab + 32), want(BN_new(), BN_free);
  BN_mod(a.get(), a.get(), mod, o.ctx);
  BN_mod(b.get(), b.get(), mod, o.ctx);
  uint8_t raw[32];
  sm::U256 ua, ub, am, bm, r;
  // The reduced values go through bytes, so our code and OpenSSL start from the same two numbers.
  BN_bn2binpad(a.get(), raw, 32);
  sm::u256FromBytes(ua, raw);
  BN_bn2binpad(b.get(), raw, 32);
  sm::u256FromBytes(ub, raw);
  // Both operands enter Montgomery form here. Each result below is turned back with fromMont
  // before comparing, because expectEqual works on plain values.
  sm::toMont(am, ua, m);
  sm::toMont(bm, ub, m);
  BN_mod_mul(want.get(), a.get(), b.get(), mod, o.ctx);
  sm::montMul(r, am, bm, m);
  sm::fromMont(r, r, m);
  expectEqual(r, want.get());
  // fpMul, fpSqr and fpInv run only for the prime modulus (the call with sm2P). The generic
  // montMul and montInv run for both moduli.
  if (prime) {
    sm::fpMul(r, am, bm);
    sm::fromMont(r, r, m);
    expectEqual(r, want.get());
    BN_mod_sqr(want.get(), a.get(), mod, o.ctx);
    sm::fpSqr(r, am);
    sm::fromMont(r, r, m);
    expectEqual(r, want.get());
  }
  BN_mod_add(want.get(), a.get(), b.get(), mod, o.ctx);
  sm::modAdd(r, am, bm, m);
  sm::fromMont(r, r, m);
  expectEqual(r, want.get());
  BN_mod_sub(want.get(), a.get(), b.get(), mod, o.ctx);
  sm::modSub(r, am, bm, m);
  sm::fromMont(r, r, m);
  expectEqual(r, want.get());
  // Zero has no inverse and BN_mod_inverse would fail on it, so a reduced a of 0 skips the
  // inversion check.
  if (!BN_is_zero(a.get())) {
    BN_mod_inverse(want.get(), a.get(), mod, o.ctx);
    if (prime) sm::fpInv(r, am);
    else sm::montInv(r, am, m);
    sm::fromMont(r, r, m);
    expectEqual(r, want.get());
  }
}

// Ours as X || Y (all zero for infinity) against OpenSSL's s·G + t·P.
void expectPoint(const sm::Sm2Jp& ours, const BIGNUM* s, const EC_POINT* p, const BIGNUM* t) {
  const Ossl& o = ossl();
  std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)> r(EC_POINT_new(o.group), EC_POINT_free);
  // EC_POINT_mul computes s·G + t·P. A null s drops the G term and a null p with null t drops the
  // P term; the three callers rely on this.
  if (!r || !EC_POINT_mul(o.group, r.get(), s, p, t, o.ctx)) std::abort();
  uint8_t want[64] = {}, got[64] = {};
  // The uncompressed encoding is 65 bytes: one prefix byte, then X and Y. A point at infinity
  // stays as 64 zero bytes on both sides, so two infinities compare equal.
  if (!EC_POINT_is_at_infinity(o.group, r.get())) {
    uint8_t oct[65];
    if (EC_POINT_point2oct(o.group, r.get(), POINT_CONVERSION_UNCOMPRESSED, oct, 65, o.ctx) != 65) std::abort();
    std::memcpy(want, oct + 1, 64);
  }
  if (!sm::sm2IsInfinity(ours)) {
    sm::Sm2Ap a;
    sm::sm2ToAffine(a, ours);
    sm::sm2PointToBytes(got, a);
  }
  if (std::memcmp(want, got, 64) != 0) std::abort();
}

void pointOps(const uint8_t* in) {
  const Ossl& o = ossl();
  // k, t: any 256-bit values; P = u·G for the third value u.
  BnPtr k = bn(in), t = bn(in + 32), u = bn(in + 64);
  sm::U256 uk, ut;
  sm::u256FromBytes(uk, in);
  sm::u256FromBytes(ut, in + 32);
  std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)> p(EC_POINT_new(o.group), EC_POINT_free);
  // OpenSSL computes P = u·G. If u is 0 or a multiple of n, P is infinity and cannot be turned
  // into affine bytes, so the checks of P stop below.
  if (!p || !EC_POINT_mul(o.group, p.get(), u.get(), nullptr, nullptr, o.ctx)) std::abort();
  sm::Sm2Jp r;
  // uk and k are read from the same 32 bytes, so sm2MulBase is checked against OpenSSL's k·G.
  sm::sm2MulBase(r, uk);
  expectPoint(r, k.get(), nullptr, nullptr);
  if (EC_POINT_is_at_infinity(o.group, p.get())) return;
  uint8_t oct[65];
  sm::Sm2Ap pa;
  if (EC_POINT_point2oct(o.group, p.get(), POINT_CONVERSION_UNCOMPRESSED, oct, 65, o.ctx) != 65 ||
      !sm::sm2PointFromBytes(pa, oct + 1))
    std::abort();
  // Checks k·P, passed as 0·G + k·P.
  sm::sm2MulPoint(r, pa, uk);
  expectPoint(r, nullptr, p.get(), k.get());
  // Checks the combined k·G + t·P against one EC_POINT_mul with both terms.
  sm::sm2MulBaseAddPublic(r, uk, pa, ut);
  expectPoint(r, k.get(), p.get(), t.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs shorter than 96 bytes are zero-padded and longer inputs are cut. The ranges overlap:
  // bytes 0–63 are the pair mod p, bytes 32–95 the pair mod n, and all 96 bytes feed the point
  // checks.
  uint8_t in[96] = {};
  std::memcpy(in, data, size < sizeof in ? size : sizeof in);
  fieldOps(in, sm::sm2P(), ossl().p, true);
  fieldOps(in + 32, sm::sm2N(), ossl().n, false);
  pointOps(in);
  return 0;
}
