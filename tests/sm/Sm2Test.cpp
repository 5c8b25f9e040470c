// The SM2 primitives against OpenSSL 3's SM2 in both directions: signatures, encryption, keys.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "sm/Sm2.h"
#include "sm/Sm2Der.h"
#include "tests/sm/OsslHelpers.h"

namespace sigvale {
namespace {

using test::Bytes;

// Holds one key in two forms: OpenSSL's key object and this library's private key loaded from the
// same 32-byte scalar. The tests drive each side with the other side's output.
struct Sm2Pair {
  test::PkeyPtr ossl;
  sm::Sm2PriKey ours;
};

// One key known to both implementations, made by OpenSSL.
Sm2Pair makePair() {
  Sm2Pair p;
  p.ossl = test::osslSm2Generate();
  Bytes d = test::osslSm2Private(p.ossl.get());
  // These are EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in
  // functions that return void. A failed load is still reported, and the test then fails on its
  // later checks.
  EXPECT_EQ(d.size(), 32u);
  EXPECT_TRUE(p.ours.load(d.data()));
  return p;
}

// Lengths on either side of 32 bytes (the SM3 output size), plus the empty message and multi-block
// messages. The encryption test skips length 0.
const std::vector<size_t> kMsgLens = {0, 1, 31, 32, 33, 64, 200, 1000};

TEST(Sm2, DerivesTheSamePublicPointAsOpenSsl) {
  for (int i = 0; i < 4; ++i) {
    Sm2Pair p = makePair();
    Bytes pub = test::osslSm2Public(p.ossl.get());
    ASSERT_EQ(pub.size(), 65u);
    // OpenSSL's point is 65 bytes: the uncompressed-format byte, then X and Y. Dropping that first
    // byte leaves the same 64-byte X‖Y layout that xy() exposes.
    EXPECT_EQ(Bytes(p.ours.pub().xy(), p.ours.pub().xy() + 64), Bytes(pub.begin() + 1, pub.end()));
  }
  // And OpenSSL derives our generated key's point.
  sm::Sm2PriKey k;
  // Checks the opposite direction: a scalar generated here must give OpenSSL the same point that
  // this library computed.
  ASSERT_TRUE(k.generate());
  uint8_t d[32];
  ASSERT_TRUE(k.exportPrivate(d));
  Bytes pub = test::osslSm2PointOf(Bytes(d, d + 32));
  ASSERT_EQ(pub.size(), 65u);
  EXPECT_EQ(Bytes(pub.begin() + 1, pub.end()), Bytes(k.pub().xy(), k.pub().xy() + 64));
}

TEST(Sm2, LoadsWithItsKeptPublicPoint) {
  Sm2Pair p = makePair();
  uint8_t d[32];
  ASSERT_TRUE(p.ours.exportPrivate(d));
  Bytes xy(p.ours.pub().xy(), p.ours.pub().xy() + 64);
  sm::Sm2PriKey k;
  // Loads with a caller-supplied public point, so the point is taken as given rather than
  // recomputed. Signing with it and verifying in OpenSSL shows the point and the scalar belong
  // together.
  ASSERT_TRUE(k.load(d, xy.data()));
  EXPECT_EQ(Bytes(k.pub().xy(), k.pub().xy() + 64), xy);
  const Bytes msg = {'k', 'e', 'p', 't'};
  uint8_t sig[64];
  ASSERT_TRUE(k.sign(sm::kSm2DefaultId, 16, msg.data(), msg.size(), sig));
  Bytes der;
  ASSERT_TRUE(sm::sm2SigRawToDer(sig, 64, der));
  EXPECT_TRUE(test::osslSm2Verify(p.ossl.get(), msg, der));
  // A point off the curve, or an out-of-range d, is refused and leaves the key empty.
  xy[63] ^= 0x01;
  EXPECT_FALSE(k.load(d, xy.data()));
  EXPECT_FALSE(k.loaded());
  const uint8_t zero[32] = {};
  // Restores Y to the valid point, so the next load fails only because d is zero.
  xy[63] ^= 0x01;
  EXPECT_FALSE(k.load(zero, xy.data()));
}

TEST(Sm2, OpenSslSignaturesVerifyAndTamperedOnesDoNot) {
  Sm2Pair p = makePair();
  for (size_t len : kMsgLens) {
    Bytes msg = test::randomBytes(len);
    Bytes der = test::osslSm2Sign(p.ossl.get(), msg);
    std::vector<uint8_t> raw;
    ASSERT_TRUE(sm::sm2SigDerToRaw(der.data(), der.size(), raw)) << test::toHex(der);
    EXPECT_TRUE(p.ours.pub().verify(sm::kSm2DefaultId, 16, msg.data(), msg.size(), raw.data())) << len;
    Bytes other = msg;
    other.push_back(0);
    EXPECT_FALSE(p.ours.pub().verify(sm::kSm2DefaultId, 16, other.data(), other.size(), raw.data()));
    // Flips the low bit of the last byte of s. The untouched message must then fail to verify.
    raw[63] ^= 1;
    EXPECT_FALSE(p.ours.pub().verify(sm::kSm2DefaultId, 16, msg.data(), msg.size(), raw.data()));
  }
}

TEST(Sm2, UserValueHonoursTheIdentifier) {
  Sm2Pair p = makePair();
  const std::string id = "ALICE123@YAHOO.COM";
  Bytes msg = test::randomBytes(50);
  Bytes der = test::osslSm2Sign(p.ossl.get(), msg, id);
  std::vector<uint8_t> raw;
  ASSERT_TRUE(sm::sm2SigDerToRaw(der.data(), der.size(), raw));
  auto idp = reinterpret_cast<const uint8_t*>(id.data());
  EXPECT_TRUE(p.ours.pub().verify(idp, id.size(), msg.data(), msg.size(), raw.data()));
  // The signature was made over the user value for `id`, so checking it with the default
  // identifier must fail.
  EXPECT_FALSE(p.ours.pub().verify(sm::kSm2DefaultId, 16, msg.data(), msg.size(), raw.data()));
}

TEST(Sm2, OurSignaturesVerifyInOpenSsl) {
  Sm2Pair p = makePair();
  for (size_t len : kMsgLens) {
    Bytes msg = test::randomBytes(len);
    uint8_t sig[64];
    ASSERT_TRUE(p.ours.sign(sm::kSm2DefaultId, 16, msg.data(), msg.size(), sig));
    std::vector<uint8_t> der;
    ASSERT_TRUE(sm::sm2SigRawToDer(sig, 64, der));
    EXPECT_TRUE(test::osslSm2Verify(p.ossl.get(), msg, der)) << len;
    EXPECT_TRUE(p.ours.pub().verify(sm::kSm2DefaultId, 16, msg.data(), msg.size(), sig));
  }
}

TEST(Sm2, OurCiphertextsDecryptInOpenSslAndBack) {
  Sm2Pair p = makePair();
  for (size_t len : kMsgLens) {
    if (len == 0) continue;  // OpenSSL refuses empty plaintexts
    Bytes msg = test::randomBytes(len);
    std::vector<uint8_t> raw, der;
    ASSERT_TRUE(p.ours.pub().encrypt(msg.data(), msg.size(), raw));
    // Raw ciphertext is C1 (64-byte point) ‖ C3 (32-byte hash) ‖ C2 (plaintext length). For
    // example, 33 bytes of plaintext give 129 bytes.
    ASSERT_EQ(raw.size(), len + 96);
    ASSERT_TRUE(sm::sm2CipherRawToDer(raw.data(), raw.size(), der));
    Bytes plain;
    ASSERT_TRUE(test::osslSm2Decrypt(p.ossl.get(), der, plain)) << len;
    EXPECT_EQ(plain, msg);

    Bytes theirs = test::osslSm2Encrypt(p.ossl.get(), msg);
    std::vector<uint8_t> theirRaw, ours;
    ASSERT_TRUE(sm::sm2CipherDerToRaw(theirs.data(), theirs.size(), theirRaw));
    ASSERT_TRUE(p.ours.decrypt(theirRaw.data(), theirRaw.size(), ours)) << len;
    EXPECT_EQ(Bytes(ours.begin(), ours.end()), msg);
  }
}

TEST(Sm2, DecryptRejectsTamperingAndForeignPoints) {
  Sm2Pair p = makePair();
  Bytes msg = test::randomBytes(40);
  std::vector<uint8_t> raw, out;
  ASSERT_TRUE(p.ours.pub().encrypt(msg.data(), msg.size(), raw));
  ASSERT_TRUE(p.ours.decrypt(raw.data(), raw.size(), out));
  // Offset 10 lies in C1, 69 in C3 and 99 in C2, so each part of the layout is altered once.
  for (size_t pos : {size_t(10), size_t(64 + 5), size_t(96 + 3)}) {  // C1, C3, C2
    std::vector<uint8_t> bad = raw;
    bad[pos] ^= 0x40;
    EXPECT_FALSE(p.ours.decrypt(bad.data(), bad.size(), out)) << pos;
    // A rejected decryption must also leave the output empty, not holding partial plaintext.
    EXPECT_TRUE(out.empty());
  }
  // 95 bytes is one byte short of the fixed 96-byte overhead, so there is no room for any C2.
  EXPECT_FALSE(p.ours.decrypt(raw.data(), 95, out));
  Sm2Pair other = makePair();
  // A different private key derives a different shared point from C1, so the C3 check fails.
  EXPECT_FALSE(other.ours.decrypt(raw.data(), raw.size(), out));
}

TEST(Sm2, EncryptingTwiceGivesDifferentCiphertexts) {
  Sm2Pair p = makePair();
  Bytes msg = test::randomBytes(32);
  std::vector<uint8_t> a, b, out;
  ASSERT_TRUE(p.ours.pub().encrypt(msg.data(), msg.size(), a));
  ASSERT_TRUE(p.ours.pub().encrypt(msg.data(), msg.size(), b));
  // Each encryption draws a fresh ephemeral point, so the same message and key give different C1
  // values.
  EXPECT_NE(a, b);
  ASSERT_TRUE(p.ours.decrypt(b.data(), b.size(), out));
  EXPECT_EQ(Bytes(out.begin(), out.end()), msg);
}

TEST(Sm2, PrivateKeyRange) {
  sm::Sm2PriKey k;
  uint8_t d[32] = {};
  d[31] = 1;
  // d = 1 is the smallest accepted scalar.
  ASSERT_TRUE(k.load(d));
  EXPECT_TRUE(k.pub().loaded());
  d[31] = 0;
  EXPECT_FALSE(k.load(d));  // zero
  EXPECT_FALSE(k.loaded());
  EXPECT_FALSE(k.pub().loaded());  // no stale public half of the previous key
  const Bytes nMinus1 = test::hexBytes("FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54122");
  EXPECT_FALSE(k.load(nMinus1.data()));  // 1 + d would be n
  uint8_t sig[64];
  // After the failed loads k holds no key, so signing must fail whatever digest is given.
  EXPECT_FALSE(k.signDigest(d, sig));
}

TEST(Sm2, OneKeyServesSeveralThreads) {
  // The curve, its tables and the default Z prefix are built once and then shared read-only.
  Sm2Pair p = makePair();
  // Atomic because all four threads increment it at the same time. Every thread uses the same key
  // object `p` by reference.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        const Bytes msg = test::randomBytes(48);
        uint8_t sig[64];
        std::vector<uint8_t> c, back;
        if (!p.ours.sign(sm::kSm2DefaultId, 16, msg.data(), msg.size(), sig) ||
            !p.ours.pub().verify(sm::kSm2DefaultId, 16, msg.data(), msg.size(), sig) ||
            !p.ours.pub().encrypt(msg.data(), msg.size(), c) || !p.ours.decrypt(c.data(), c.size(), back) ||
            Bytes(back.begin(), back.end()) != msg)
          ++failures;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace sigvale
