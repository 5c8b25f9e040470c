// Hostile and malformed input for the SM2 decoders, keys and points: every row gets its code and
// nothing crashes (the sanitizers watch the rest).
#include <gtest/gtest.h>

#include "core/gateway/ResultCodes.h"
#include "core/pki/SM2PublicKey.h"
#include "core/pki/Sm2Convert.h"
#include "sm/Sm2.h"
#include "tests/sm/OsslHelpers.h"

namespace sigvale {
namespace {

using test::Bytes;
using test::hexBytes;

// Wraps the vector's bytes and length as a BinData.
BinData bin(const Bytes& b) { return BinData(b.data(), uint32_t(b.size())); }

// The SM2 generator: a point that is certainly on the curve.
const char kGx[] = "32C4AE2C1F1981195F9904466A39C9948FE30BBFF2660BE1715A4589334C74C7";
const char kGy[] = "BC3736A2F4F6779C59BDCEE36B692153D0A9877CC62A474002DF32E52139F0A0";
// The field modulus p, used to build coordinates equal to p that are not valid field elements.
const char kP[] = "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00000000FFFFFFFFFFFFFFFF";

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Lengths under 0x80 use the short form. Lengths from 128 to 255 use 0x81 followed by one length
// byte; for example, a 143-byte body gets the header 30 81 8F.
Bytes tlv(uint8_t tag, const Bytes& v) {
  Bytes out = {tag};
  if (v.size() >= 0x80) out.insert(out.end(), {0x81, uint8_t(v.size())});
  else out.push_back(uint8_t(v.size()));
  out.insert(out.end(), v.begin(), v.end());
  return out;
}
Bytes integer(const Bytes& v) { return tlv(0x02, v); }
Bytes octets(const Bytes& v) { return tlv(0x04, v); }
Bytes seq(std::initializer_list<Bytes> parts) { return tlv(0x30, cat(parts)); }

// The decoder must turn SEQUENCE{INTEGER x, INTEGER y, OCTET STRING C3, OCTET STRING C2} into raw
// x‖y‖C3‖C2. The rows show the rules it must keep. The DER must be strict: exact element count and
// types, no trailing byte, no indefinite or overrunning length. The point must lie on the curve
// with coordinates below p, and C3 must be at least 32 bytes.
TEST(BadInput, Sm2CipherDer) {
  // The 0x00 prefix is the sign byte DER puts before a positive integer whose top bit is set; the
  // decoder accepts the coordinates both with and without it.
  const Bytes x = cat({{0x00}, hexBytes(kGx)}), y = cat({{0x00}, hexBytes(kGy)});
  const Bytes c3(32, 0xC3), c2(5, 0xC2);
  const Bytes good = seq({integer(x), integer(y), octets(c3), octets(c2)});
  struct Row {
    const char* what;
    Bytes der;
    bool ok;
  };
  const Row rows[] = {
      {"well formed", good, true},
      {"coordinates without sign bytes", seq({integer(hexBytes(kGx)), integer(hexBytes(kGy)), octets(c3), octets(c2)}), true},
      {"empty C2", seq({integer(x), integer(y), octets(c3), octets({})}), true},
      {"empty input", {}, false},
      {"garbage", {0xDE, 0xAD, 0xBE, 0xEF}, false},
      {"truncated", Bytes(good.begin(), good.end() - 1), false},
      {"trailing byte", cat({good, {0x00}}), false},
      {"three elements", seq({integer(x), integer(y), octets(c3)}), false},
      {"five elements", seq({integer(x), integer(y), octets(c3), octets(c2), octets(c2)}), false},
      {"C3 of 31 bytes", seq({integer(x), integer(y), octets(Bytes(31, 1)), octets(c2)}), false},
      {"C3 of 33 bytes", seq({integer(x), integer(y), octets(cat({c3, {0x01}})), octets(c2)}), true},
      {"C3 of 64 bytes", seq({integer(x), integer(y), octets(cat({c3, Bytes(32, 1)})), octets(c2)}), true},
      {"x as octets", seq({octets(x), integer(y), octets(c3), octets(c2)}), false},
      {"point off the curve", seq({integer(x), integer(x), octets(c3), octets(c2)}), false},
      {"x of 34 bytes", seq({integer(cat({{0x01, 0x00}, hexBytes(kGx)})), integer(y), octets(c3), octets(c2)}), false},
      {"x = p (not a field element)", seq({integer(cat({{0x00}, hexBytes(kP)})), integer(y), octets(c3), octets(c2)}), false},
      {"empty INTEGER", seq({integer({}), integer(y), octets(c3), octets(c2)}), false},
      {"length beyond input", {0x30, 0x84, 0x7F, 0xFF, 0xFF, 0xFF, 0x02}, false},
      {"indefinite length", {0x30, 0x80, 0x00, 0x00}, false},
      {"not a SEQUENCE", tlv(0x31, cat({integer(x), integer(y), octets(c3), octets(c2)})), false},
  };
  for (const Row& r : rows) {
    BinData raw;
    EXPECT_EQ(sm2CipherDerToRaw(bin(r.der), raw), r.ok) << r.what;
    // A refused input must leave raw empty, not half filled.
    if (!r.ok) {
      EXPECT_TRUE(raw.empty()) << r.what;
    } else {
      // A longer C3 gives its first 32 bytes.
      EXPECT_EQ(Bytes(raw.buf() + 64, raw.buf() + 96), c3) << r.what;
    }
  }
  BinData raw;
  ASSERT_TRUE(sm2CipherDerToRaw(bin(good), raw));
  // 32 bytes each for x, y and C3, then the 5-byte C2.
  EXPECT_EQ(raw.len(), 96u + 5u);
  EXPECT_EQ(Bytes(raw.buf(), raw.buf() + 32), hexBytes(kGx));
}

// Verification must accept r‖s either as 64 raw bytes or as DER. It must refuse other lengths, r
// or s equal to 0 or to n, swapped halves and an INTEGER wider than 32 bytes.
TEST(BadInput, Sm2SignatureDerAndVerify) {
  sm::Sm2PriKey k;
  ASSERT_TRUE(k.generate());
  SM2PublicKey pub;
  Bytes point = {0x04};
  point.insert(point.end(), k.pub().xy(), k.pub().xy() + 64);
  ASSERT_EQ(pub.init(bin(point)), rc::kOk);
  const Bytes msg = {'m', 's', 'g'};
  uint8_t sig[64];
  ASSERT_TRUE(k.sign(sm::kSm2DefaultId, 16, msg.data(), msg.size(), sig));
  const Bytes r(sig, sig + 32), s(sig + 32, sig + 64);
  // n, used for the r = n and s = n rows and for the r + s = n case.
  const Bytes n = hexBytes("FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54123");
  struct Row {
    const char* what;
    Bytes sig;
    uint32_t expected;
  };
  const Row rows[] = {
      {"raw", cat({r, s}), rc::kOk},
      {"DER", seq({integer(cat({{0}, r})), integer(cat({{0}, s}))}), rc::kOk},
      {"empty", {}, rc::kGenericFailure},
      {"63 raw bytes", Bytes(sig, sig + 63), rc::kGenericFailure},
      {"65 raw bytes", cat({r, s, {0}}), rc::kGenericFailure},
      {"one INTEGER", seq({integer(r)}), rc::kGenericFailure},
      {"three INTEGERs", seq({integer(r), integer(s), integer(s)}), rc::kGenericFailure},
      {"truncated DER", Bytes({0x30, 0x44, 0x02, 0x20}), rc::kGenericFailure},
      {"r = 0", cat({Bytes(32, 0), s}), rc::kGenericFailure},
      {"s = 0", cat({r, Bytes(32, 0)}), rc::kGenericFailure},
      {"r = n", cat({n, s}), rc::kGenericFailure},
      {"s = n", cat({r, n}), rc::kGenericFailure},
      {"swapped", cat({s, r}), rc::kGenericFailure},
      {"r over 32 bytes", seq({integer(cat({{1}, r})), integer(s)}), rc::kGenericFailure},
  };
  for (const Row& row : rows) EXPECT_EQ(pub.verify(bin(msg), 0x22, bin(row.sig)), row.expected) << row.what;
  // r + s = n makes t = 0.
  Bytes sn(32);
  // Computes n − r with OpenSSL BIGNUMs. The result is left-padded with zeros to 32 bytes so it
  // can stand in as s.
  BIGNUM* bn = BN_bin2bn(n.data(), 32, nullptr);
  BIGNUM* br = BN_bin2bn(r.data(), 32, nullptr);
  BN_sub(bn, bn, br);
  BN_bn2binpad(bn, sn.data(), 32);
  BN_free(bn);
  BN_free(br);
  EXPECT_EQ(pub.verify(bin(msg), 0x22, bin(cat({r, sn}))), rc::kGenericFailure);
  EXPECT_EQ(pub.verifyHash(bin(Bytes(31, 1)), bin(cat({r, s}))), rc::kGenericFailure);  // short digest

  BinData der;
  // Raw-to-DER needs exactly 64 bytes, and an empty SEQUENCE has no INTEGERs to turn into raw.
  EXPECT_FALSE(sm2SigRawToDer(bin(Bytes(63, 1)), der));
  EXPECT_FALSE(sm2SigDerToRaw(bin(Bytes{0x30, 0x00}), der));
}

// Only the 65-byte form with prefix 04 is accepted. Other prefixes, the compressed form, bare x‖y
// and zeros give a form error, and an 80-byte blob (8 + 8 + 64) of another algorithm gives a blob
// error. A recognised form whose point is off the curve, equal to p or zero gives a point error.
TEST(BadInput, Sm2KeyEncodings) {
  const Bytes xy = cat({hexBytes(kGx), hexBytes(kGy)});
  Bytes offCurve = xy;
  // Changing the last bit of y moves the otherwise valid generator off the curve.
  offCurve[63] ^= 1;
  Bytes blob = cat({{0x06, 0x02, 0x00, 0x00, 0x01, 0x24, 0x00, 0x00}, Bytes(8, 0), xy});  // RSA key alg id
  struct Row {
    const char* what;
    Bytes key;
    uint32_t expected;
  };
  const Row rows[] = {
      {"65 bytes, 04", cat({{0x04}, xy}), rc::kOk},
      {"65 bytes, 02", cat({{0x02}, xy}), rc::kSm2KeyFormUnknown},
      {"33 bytes compressed", cat({{0x02}, hexBytes(kGx)}), rc::kSm2KeyFormUnknown},
      {"64 bytes", xy, rc::kSm2KeyFormUnknown},
      {"empty", {}, rc::kSm2KeyFormUnknown},
      {"80-byte blob of another algorithm", blob, rc::kSm2BlobAlgUnknown},
      {"off the curve", cat({{0x04}, offCurve}), rc::kSm2PointBad},
      {"72 bytes off the curve", cat({Bytes(8, 0), offCurve}), rc::kSm2PointBad},
      {"coordinates = p", cat({{0x04}, hexBytes(kP), hexBytes(kGy)}), rc::kSm2PointBad},
      {"all zero", Bytes(65, 0), rc::kSm2KeyFormUnknown},
      {"zero point", cat({{0x04}, Bytes(64, 0)}), rc::kSm2PointBad},
  };
  for (const Row& r : rows) {
    SM2PublicKey k;
    EXPECT_EQ(k.init(bin(r.key)), r.expected) << r.what;
    // getAlg must report 17 only after a successful init and 0 after any refusal, so a failed init
    // leaves no usable key.
    EXPECT_EQ(k.getAlg(), r.expected == rc::kOk ? 17u : 0u) << r.what;
  }
}

TEST(BadInput, Sm2DecryptOfHostileCiphertexts) {
  sm::Sm2PriKey k;
  ASSERT_TRUE(k.generate());
  std::vector<uint8_t> out;
  const Bytes xy = cat({hexBytes(kGx), hexBytes(kGy)});
  // Decryption must refuse null input, and input shorter than C1 and C3 together (64 < 96 bytes).
  EXPECT_FALSE(k.decrypt(nullptr, 0, out));
  EXPECT_FALSE(k.decrypt(xy.data(), xy.size(), out));  // shorter than C1 || C3
  // 64 + 32 + 10 = 106 bytes, where the zero C3 cannot match the hash. The empty out shows that no
  // plaintext is released before the check.
  const Bytes forged = cat({xy, Bytes(32, 0), Bytes(10, 7)});  // C1 = G, C3 does not match
  EXPECT_FALSE(k.decrypt(forged.data(), forged.size(), out));
  EXPECT_TRUE(out.empty());
  const Bytes zeroPoint = cat({Bytes(64, 0), Bytes(32, 0), Bytes(10, 7)});
  EXPECT_FALSE(k.decrypt(zeroPoint.data(), zeroPoint.size(), out));
}

}  // namespace
}  // namespace sigvale
