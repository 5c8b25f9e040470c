// The dedicated SM2 field and point arithmetic against OpenSSL 3's generic curve code on the same
// curve: random and edge scalars, sums that pass through the point at infinity, and the worked
// examples of GM/T 0003 part 5.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <memory>
#include <string>

#include "sm/Sm2.h"
#include "sm/Sm2Der.h"
#include "sm/Sm2Field.h"
#include "sm/Sm2Point.h"
#include "tests/sm/OsslHelpers.h"

namespace sigvale {
namespace {

using test::Bytes;
using test::hexBytes;
using test::toHex;

// These are the group order n and the field prime p in big-endian hex. They select sm2N() and
// sm2P() in the tests and seed the edge scalars.
const std::string kNHex = "fffffffeffffffffffffffffffffffff7203df6b21c6052b53bbf40939d54123";
const std::string kPHex = "fffffffeffffffffffffffffffffffffffffffff00000000ffffffffffffffff";

struct BnFree {
  void operator()(BIGNUM* p) const { BN_free(p); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

Bn bnOf(const Bytes& b) { return Bn(BN_bin2bn(b.data(), int(b.size()), nullptr)); }

// Needs at least 32 big-endian input bytes, since u256FromBytes reads a fixed width.
sm::U256 u256(const Bytes& b) {
  sm::U256 r;
  sm::u256FromBytes(r, b.data());
  return r;
}

// 32 bytes of hex from a BIGNUM.
Bytes bytesOf(const BIGNUM* b) {
  Bytes out(32);
  BN_bn2binpad(b, out.data(), 32);
  return out;
}

// OpenSSL's s·G + t·P on its SM2 group, as X || Y; empty for the point at infinity.
class Oracle {
 public:
  // One SM2 group is built per Oracle and freed with it.
  Oracle() : g_(EC_GROUP_new_by_curve_name(NID_sm2), EC_GROUP_free) {}
  // When p is given, it is X || Y and gets the 04 prefix OpenSSL expects. s always multiplies G,
  // so k·P is requested as 0·G + k·P. The leading 04 is stripped from the result so it has the
  // same shape as ours().
  Bytes mul(const Bytes& s, const Bytes* p, const Bytes* t) const {
    std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)> r(EC_POINT_new(g_.get()), EC_POINT_free),
        q(EC_POINT_new(g_.get()), EC_POINT_free);
    Bn bs = bnOf(s), bt = t ? bnOf(*t) : nullptr;
    if (p) {
      Bytes oct = {0x04};
      oct.insert(oct.end(), p->begin(), p->end());
      EXPECT_EQ(EC_POINT_oct2point(g_.get(), q.get(), oct.data(), oct.size(), nullptr), 1);
    }
    // When p is null, bt is null too, and EC_POINT_mul computes only s·G.
    EXPECT_EQ(EC_POINT_mul(g_.get(), r.get(), bs.get(), p ? q.get() : nullptr, bt.get(), nullptr), 1);
    if (EC_POINT_is_at_infinity(g_.get(), r.get())) return {};
    Bytes out(65);
    EC_POINT_point2oct(g_.get(), r.get(), POINT_CONVERSION_UNCOMPRESSED, out.data(), 65, nullptr);
    return Bytes(out.begin() + 1, out.end());
  }

 private:
  std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)> g_;
};

// Returns affine X || Y, with infinity as an empty vector, so both sides compare as equal hex
// strings.
Bytes ours(const sm::Sm2Jp& p) {
  if (sm::sm2IsInfinity(p)) return {};
  sm::Sm2Ap a;
  sm::sm2ToAffine(a, p);
  Bytes xy(64);
  sm::sm2PointToBytes(xy.data(), a);
  return xy;
}

// Scalars that stress the windows and the ends of the range; n and 0 give the point at infinity.
std::vector<Bytes> edgeScalars() {
  // Produces thirteen scalars: n, zero, n−1, n−2, n−15, all 0xFF bytes (above n), the small values
  // 1, 2, 15, 16, 17 and 255, and a lone top bit.
  const Bytes n = hexBytes(kNHex);
  auto minus = [&](unsigned k) {
    Bn b = bnOf(n);
    BN_sub_word(b.get(), k);
    return bytesOf(b.get());
  };
  std::vector<Bytes> out = {n, Bytes(32, 0), minus(1), minus(2), minus(15), Bytes(32, 0xFF)};
  for (unsigned v : {1u, 2u, 15u, 16u, 17u, 255u}) {
    Bytes b(32, 0);
    b[31] = uint8_t(v);
    out.push_back(b);
  }
  Bytes top(32, 0);
  top[0] = 0x80;
  out.push_back(top);
  return out;
}

// For both p and n, consecutive pairs from 0, m−1 and 200 random values below m are taken into
// Montgomery form, combined, taken back out, and compared with the BN_mod_* results.
TEST(Sm2Arith, FieldAndScalarOperationsMatchBigNumbers) {
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
  for (const std::string& modHex : {kPHex, kNHex}) {
    // m is a reference to the library's own modulus object, so the address test below
    // distinguishes the field from the order.
    const sm::MontModulus& m = modHex == kPHex ? sm::sm2P() : sm::sm2N();
    Bn mod = bnOf(hexBytes(modHex));
    std::vector<Bytes> vals = {Bytes(32, 0), hexBytes(modHex)};
    Bn m1 = bnOf(vals[1]);
    BN_sub_word(m1.get(), 1);
    vals[1] = bytesOf(m1.get());  // m - 1
    for (int i = 0; i < 200; ++i) {
      Bn r = bnOf(test::randomBytes(32));
      // Random 32 bytes can exceed m, so they are reduced first, and toMont only ever sees
      // canonical inputs.
      BN_mod(r.get(), r.get(), mod.get(), ctx.get());
      vals.push_back(bytesOf(r.get()));
    }
    for (size_t i = 0; i + 1 < vals.size(); ++i) {
      const Bytes& a = vals[i];
      const Bytes& b = vals[i + 1];
      sm::U256 am, bm, r;
      sm::toMont(am, u256(a), m);
      sm::toMont(bm, u256(b), m);
      Bn ba = bnOf(a), bb = bnOf(b), want(BN_new());
      Bytes got(32);
      sm::montMul(r, am, bm, m);
      sm::fromMont(r, r, m);
      sm::u256ToBytes(got.data(), r);
      BN_mod_mul(want.get(), ba.get(), bb.get(), mod.get(), ctx.get());
      ASSERT_EQ(toHex(got), toHex(bytesOf(want.get()))) << "mul " << toHex(a) << " " << toHex(b);
      if (&m == &sm::sm2P()) {  // the special-form multiply and square of the field
        sm::fpMul(r, am, bm);
        sm::fromMont(r, r, m);
        sm::u256ToBytes(got.data(), r);
        ASSERT_EQ(toHex(got), toHex(bytesOf(want.get()))) << "fpMul";
        sm::fpSqr(r, am);
        sm::fromMont(r, r, m);
        sm::u256ToBytes(got.data(), r);
        BN_mod_sqr(want.get(), ba.get(), mod.get(), ctx.get());
        ASSERT_EQ(toHex(got), toHex(bytesOf(want.get()))) << "fpSqr";
      }
      sm::modSub(r, am, bm, m);
      sm::fromMont(r, r, m);
      sm::u256ToBytes(got.data(), r);
      BN_mod_sub(want.get(), ba.get(), bb.get(), mod.get(), ctx.get());
      ASSERT_EQ(toHex(got), toHex(bytesOf(want.get()))) << "sub";
      sm::modAdd(r, am, bm, m);
      sm::fromMont(r, r, m);
      sm::u256ToBytes(got.data(), r);
      BN_mod_add(want.get(), ba.get(), bb.get(), mod.get(), ctx.get());
      ASSERT_EQ(toHex(got), toHex(bytesOf(want.get()))) << "add";
      // Zero has no inverse, so the inverse check is skipped for it, while add and sub with zero
      // are still covered.
      if (BN_is_zero(ba.get())) continue;
      sm::montInv(r, am, m);
      sm::fromMont(r, r, m);
      sm::u256ToBytes(got.data(), r);
      BN_mod_inverse(want.get(), ba.get(), mod.get(), ctx.get());
      ASSERT_EQ(toHex(got), toHex(bytesOf(want.get()))) << "inv";
    }
  }
}

// The field's own multiply, square, sum and difference against the generic Montgomery code, on
// operands whose limbs are all ones, all zeros or at a carry boundary (the Montgomery forms of
// random values rarely hit these).
TEST(Sm2Arith, FieldProductsAtCarryBoundaries) {
  const sm::U256 p = u256(hexBytes(kPHex));
  // The entries include values just below p built from p's limbs, single-limb extremes, and the
  // Montgomery one and rr constants. Every value is paired with every other value, including
  // itself.
  std::vector<sm::U256> vals = {
      sm::U256{}, sm::U256{{1, 0, 0, 0}}, sm::U256{{p.w[0] - 1, p.w[1], p.w[2], p.w[3]}},
      sm::U256{{p.w[0] - 2, p.w[1], p.w[2], p.w[3]}}, sm::U256{{~0ull, ~0ull, ~0ull, 0x7FFFFFFFFFFFFFFFull}},
      sm::U256{{0, 0, 0, 0x8000000000000000ull}}, sm::U256{{~0ull, 0, ~0ull, 0}},
      sm::U256{{0, ~0ull, 0, 0xFFFFFFFE00000000ull}}, sm::U256{{~0ull, ~0ull, ~0ull, 0xFFFFFFFEFFFFFFFEull}},
      sm::U256{{0xFFFFFFFFull, 0xFFFFFFFF00000000ull, 0, 1}}, sm::sm2P().one, sm::sm2P().rr};
  for (const sm::U256& a : vals) {
    sm::U256 want, got;
    sm::montMul(want, a, a, sm::sm2P());
    sm::fpSqr(got, a);
    // u256Eq returns an all-ones mask on equality rather than a bool, hence the comparison with
    // ~0ull.
    ASSERT_EQ(sm::u256Eq(got, want), ~0ull) << "fpSqr";
    for (const sm::U256& b : vals) {
      sm::montMul(want, a, b, sm::sm2P());
      sm::fpMul(got, a, b);
      ASSERT_EQ(sm::u256Eq(got, want), ~0ull) << "fpMul";
      sm::modAdd(want, a, b, sm::sm2P());
      sm::fpAdd(got, a, b);
      ASSERT_EQ(sm::u256Eq(got, want), ~0ull) << "fpAdd";
      sm::modSub(want, a, b, sm::sm2P());
      sm::fpSub(got, a, b);
      ASSERT_EQ(sm::u256Eq(got, want), ~0ull) << "fpSub";
    }
  }
}

// Every edge scalar plus 150 random ones is checked through k·G, k·P and s·G + t·P against the
// oracle, with P starting as a random multiple of G.
TEST(Sm2Arith, ScalarMultiplicationsMatchOpenSsl) {
  const Oracle oracle;
  std::vector<Bytes> scalars = edgeScalars();
  for (int i = 0; i < 150; ++i) scalars.push_back(test::randomBytes(32));
  Bytes p = oracle.mul(test::randomBytes(32), nullptr, nullptr);
  for (size_t i = 0; i < scalars.size(); ++i) {
    const Bytes& k = scalars[i];
    // Pairs each scalar with another at index (7i + 3) mod size. With 163 scalars, i = 0 pairs
    // with 3 and i = 1 with 10.
    const Bytes& t = scalars[(i * 7 + 3) % scalars.size()];
    sm::Sm2Ap pa;
    ASSERT_TRUE(sm::sm2PointFromBytes(pa, p.data()));
    sm::Sm2Jp r;
    sm::sm2MulBase(r, u256(k));
    ASSERT_EQ(toHex(ours(r)), toHex(oracle.mul(k, nullptr, nullptr))) << "k·G, k = " << toHex(k);
    sm::sm2MulPoint(r, pa, u256(k));
    ASSERT_EQ(toHex(ours(r)), toHex(oracle.mul(Bytes(32, 0), &p, &k))) << "k·P, k = " << toHex(k);
    sm::sm2MulBaseAddPublic(r, u256(k), pa, u256(t));
    const Bytes sum = oracle.mul(k, &p, &t);
    ASSERT_EQ(toHex(ours(r)), toHex(sum)) << "s·G + t·P";
    // The verification form: x mod n compared without leaving projective coordinates.
    sm::U256 x{};
    // x stays zero when the sum is infinity, and the check must then report false.
    if (!sum.empty()) sm::reduceOnce(x, u256(Bytes(sum.begin(), sum.begin() + 32)), sm::sm2N());
    EXPECT_EQ(sm::sm2MulBaseAddPublicXModN(u256(k), pa, u256(t), x), !sum.empty());
    // Flipping the low bit of the expected x must make the comparison fail.
    x.w[0] ^= 1;
    EXPECT_FALSE(sm::sm2MulBaseAddPublicXModN(u256(k), pa, u256(t), x));
    // A fresh P every few rounds, chained from the last result when it is a point.
    if (i % 5 == 4 && !sm::sm2IsInfinity(r)) p = ours(r);
  }
}

TEST(Sm2Arith, SumsThroughInfinityAndDoubling) {
  const Oracle oracle;
  const Bytes g = oracle.mul(hexBytes("01"), nullptr, nullptr);
  const Bytes n = hexBytes(kNHex);
  sm::Sm2Ap ga;
  ASSERT_TRUE(sm::sm2PointFromBytes(ga, g.data()));
  for (int i = 0; i < 20; ++i) {
    // s·G + t·G with s + t = n (infinity) and with s = t (the final sum doubles).
    Bn s = bnOf(test::randomBytes(32)), nn = bnOf(n), t(BN_new());
    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
    // s is reduced below n, so t = n − s lies in 1..n. Since s + t = n, the first sum is infinity.
    BN_mod(s.get(), s.get(), nn.get(), ctx.get());
    BN_sub(t.get(), nn.get(), s.get());
    sm::Sm2Jp r;
    sm::sm2MulBaseAddPublic(r, u256(bytesOf(s.get())), ga, u256(bytesOf(t.get())));
    EXPECT_TRUE(sm::sm2IsInfinity(r));
    // With s = t, both halves equal s·G, so the final addition inside the sum is a doubling.
    sm::sm2MulBaseAddPublic(r, u256(bytesOf(s.get())), ga, u256(bytesOf(s.get())));
    Bytes s2 = bytesOf(s.get());
    EXPECT_EQ(toHex(ours(r)), toHex(oracle.mul(s2, &g, &s2)));
  }
  // Complete formulas: P + P, P + (-P) and infinity + P directly.
  sm::Sm2Jp p = sm::sm2FromAffine(ga), r;
  // Adding a point to itself through the general addition must give 2·G.
  sm::sm2Add(r, p, p);
  EXPECT_EQ(toHex(ours(r)), toHex(oracle.mul(hexBytes("02"), nullptr, nullptr)));
  sm::Sm2Ap neg = ga;
  // Computing 0 − y mod p gives −G, so G + (−G) must be infinity.
  sm::modSub(neg.y, sm::U256{}, ga.y, sm::sm2P());
  sm::sm2AddAffine(r, p, neg);
  EXPECT_TRUE(sm::sm2IsInfinity(r));
  sm::sm2AddAffine(r, sm::sm2Infinity(), ga);
  EXPECT_EQ(toHex(ours(r)), toHex(g));
  sm::sm2Double(r, sm::sm2Infinity());
  EXPECT_TRUE(sm::sm2IsInfinity(r));
}

// The given point parses, but flipping the last bit of y takes it off the curve, and x = p is
// rejected even with a valid y.
TEST(Sm2Arith, PointsOffTheCurveOrOutOfRangeAreRefused) {
  Bytes xy = hexBytes(
      "32c4ae2c1f1981195f9904466a39c9948fe30bbff2660be1715a4589334c74c7"
      "bc3736a2f4f6779c59bdcee36b692153d0a9877cc62a474002df32e52139f0a0");
  sm::Sm2Ap a;
  EXPECT_TRUE(sm::sm2PointFromBytes(a, xy.data()));
  xy[63] ^= 1;
  EXPECT_FALSE(sm::sm2PointFromBytes(a, xy.data()));
  Bytes big = hexBytes(kPHex);  // x = p is not a field element
  big.insert(big.end(), xy.begin() + 32, xy.end());
  EXPECT_FALSE(sm::sm2PointFromBytes(a, big.data()));
}

// GM/T 0003 part 5, the worked signature and encryption on the recommended curve.
TEST(Sm2Arith, PublishedExamples) {
  const Bytes d = hexBytes("3945208f7b2144b13f36e38ac6d39f95889393692860b51a42fb81ef4df7c5b8");
  sm::Sm2PriKey key;
  ASSERT_TRUE(key.load(d.data()));
  EXPECT_EQ(toHex(key.pub().xy(), 64),
            "09f9df311e5421a150dd7d161e4bc5c672179fad1833fc076bb08ff356f35020"
            "ccea490ce26775a52dc6ea718cc1aa600aed05fbf35e084a6632f6072da9ad13");
  const std::string id = "1234567812345678", msg = "message digest";
  const Bytes sig = hexBytes(
      "f5a03b0648d2c4630eeac513e1bb81a15944da3827d5b74143ac7eaceee720b3"
      "b1b6aa29df212fd8763182bc0d421ca1bb9038fd1f7f42d4840b69c485bbc1aa");
  EXPECT_TRUE(key.pub().verify(reinterpret_cast<const uint8_t*>(id.data()), id.size(),
                               reinterpret_cast<const uint8_t*>(msg.data()), msg.size(), sig.data()));
  // C1 || C3 || C2 of "encryption standard"
  const Bytes cipher = hexBytes(
      "04ebfc718e8d1798620432268e77feb6415e2ede0e073c0f4f640ecd2e149a73"
      "e858f9d81e5430a57b36daab8f950a3c64e6ee6a63094d99283aff767e124df0"
      "59983c18f809e262923c53aec295d30383b54e39d609d160afcb1908d0bd8766"
      "21886ca989ca9c7d58087307ca93092d651efa");
  std::vector<uint8_t> plain;
  // decrypt takes the raw concatenated form directly, with no DER wrapping.
  ASSERT_TRUE(key.decrypt(cipher.data(), cipher.size(), plain));
  EXPECT_EQ(std::string(plain.begin(), plain.end()), "encryption standard");
}

}  // namespace
}  // namespace sigvale
