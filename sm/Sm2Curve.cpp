/*
 * Builds the SM2 curve group in OpenSSL from fixed hex parameters once per process. The build
 * includes precomputed multiples of the generator and the bytes a || b || xG || yG used for Z.
 * sm2Curve hands the result out, or null when any build step failed. The point helpers go through
 * it to convert between 32-byte coordinates and EC_POINTs, using a caller-supplied BN_CTX such as
 * the per-thread one from sm2ThreadCtx.
 */
#include "sm/Sm2Curve.h"

#include "sm/SmOwn.h"

namespace sigvale::sm {
namespace {

// GM/T 0003 part 5, recommended curve parameters.
const char* const kP = "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00000000FFFFFFFFFFFFFFFF";
const char* const kA = "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00000000FFFFFFFFFFFFFFFC";
const char* const kB = "28E9FA9E9D9F5E344D5A9E4BCF6509A7F39789F515AB8F92DDBCBD414D940E93";
const char* const kN = "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54123";
const char* const kGx = "32C4AE2C1F1981195F9904466A39C9948FE30BBFF2660BE1715A4589334C74C7";
const char* const kGy = "BC3736A2F4F6779C59BDCEE36B692153D0A9877CC62A474002DF32E52139F0A0";

// Null when the text does not parse; BN_hex2bn allocates the number itself because b starts null.
BnPtr hexBn(const char* hex) {
  BIGNUM* b = nullptr;
  if (BN_hex2bn(&b, hex) == 0) return nullptr;
  return BnPtr(b);
}

// Owns the group and the order, while Sm2Curve only borrows raw pointers to them, valid as long as
// the holder lives. ok becomes true only after every step below succeeds.
struct CurveHolder {
  Sm2Curve curve;
  EcGroupPtr group;
  BnPtr n;
  bool ok = false;

  CurveHolder() {
    BnCtxPtr ctx(BN_CTX_new());
    BnPtr p = hexBn(kP), a = hexBn(kA), b = hexBn(kB), gx = hexBn(kGx), gy = hexBn(kGy);
    n = hexBn(kN);
    BnPtr one(BN_new());
    if (!ctx || !p || !a || !b || !gx || !gy || !n || !one || !BN_one(one.get())) return;
    group.reset(EC_GROUP_new_curve_GFp(p.get(), a.get(), b.get(), ctx.get()));
    if (!group) return;
    EcPointPtr g(EC_POINT_new(group.get()));
    if (!g || !EC_POINT_set_affine_coordinates(group.get(), g.get(), gx.get(), gy.get(), ctx.get()) ||
        !EC_GROUP_set_generator(group.get(), g.get(), n.get(), one.get()) ||
        // Tables of multiples of G: verification's s·G then costs a fraction of a full multiply.
        !EC_GROUP_precompute_mult(group.get(), ctx.get()))
      return;
    uint8_t* z = curve.zParams;
    // Each parameter is left-padded to 32 bytes so that Z hashes fixed-width fields; a negative
    // result means it did not fit.
    if (BN_bn2binpad(a.get(), z, kSm2FieldLen) < 0 || BN_bn2binpad(b.get(), z + 32, kSm2FieldLen) < 0 ||
        BN_bn2binpad(gx.get(), z + 64, kSm2FieldLen) < 0 ||
        BN_bn2binpad(gy.get(), z + 96, kSm2FieldLen) < 0)
      return;
    curve.group = group.get();
    curve.n = n.get();
    ok = true;
  }
};

}  // namespace

const Sm2Curve* sm2Curve() {
  // Built on first use; C++ guarantees one initialisation even under concurrent first calls.
  static const CurveHolder holder;
  return holder.ok ? &holder.curve : nullptr;
}

BN_CTX* sm2ThreadCtx() {
  // One context per thread, freed when the thread ends; a failed allocation stays null for the
  // rest of that thread's life.
  thread_local BnCtxPtr ctx(BN_CTX_new());
  return ctx.get();
}

bool sm2PointFromXY(const uint8_t* x, const uint8_t* y, EC_POINT* out, BN_CTX* ctx) {
  const Sm2Curve* c = sm2Curve();
  if (c == nullptr) return false;
  BnFrame f(ctx);
  BIGNUM* bx = f.get();
  BIGNUM* by = f.get();
  if (by == nullptr || !BN_bin2bn(x, kSm2FieldLen, bx) || !BN_bin2bn(y, kSm2FieldLen, by)) return false;
  // Coordinates must be field elements; set_affine_coordinates would otherwise reduce them.
  const BIGNUM* p = EC_GROUP_get0_field(c->group);
  // Rejecting values at or above p keeps one encoding per point.
  if (BN_cmp(bx, p) >= 0 || BN_cmp(by, p) >= 0) return false;
  return EC_POINT_set_affine_coordinates(c->group, out, bx, by, ctx) == 1 &&
         EC_POINT_is_on_curve(c->group, out, ctx) == 1;
}

bool sm2PointToXY(const EC_POINT* pt, uint8_t xy[2 * kSm2FieldLen], BN_CTX* ctx) {
  const Sm2Curve* c = sm2Curve();
  if (c == nullptr || EC_POINT_is_at_infinity(c->group, pt)) return false;
  BnFrame f(ctx);
  BIGNUM* bx = f.get();
  BIGNUM* by = f.get();
  // bn2binpad must return exactly 32, so a coordinate with leading zero bytes still fills its full
  // slot.
  return by != nullptr && EC_POINT_get_affine_coordinates(c->group, pt, bx, by, ctx) == 1 &&
         BN_bn2binpad(bx, xy, kSm2FieldLen) == int(kSm2FieldLen) &&
         BN_bn2binpad(by, xy + kSm2FieldLen, kSm2FieldLen) == int(kSm2FieldLen);
}

}  // namespace sigvale::sm
