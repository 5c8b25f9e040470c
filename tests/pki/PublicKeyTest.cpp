// RSAPublicKey, SM2PublicKey and the digest functions against OpenSSL as the peer.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "core/gateway/ResultCodes.h"
#include "core/pki/AlgorithmCodes.h"
#include "core/pki/Digest.h"
#include "core/pki/RSAPublicKey.h"
#include "core/pki/SM2PublicKey.h"
#include "core/pki/Sm2Convert.h"
#include "tests/sm/OsslHelpers.h"

namespace sigvale {
namespace {

using test::Bytes;

// Both helpers copy bytes between the test's vectors and BinData; bin narrows the size to 32 bits.
BinData bin(const Bytes& b) { return BinData(b.data(), uint32_t(b.size())); }
Bytes bytes(const BinData& b) { return Bytes(b.buf(), b.buf() + b.len()); }

// ---- digest -----------------------------------------------------------------------------------

TEST(Digest, CodesMatchOpenSslAndRefuseTheRest) {
  const Bytes data = test::randomBytes(333);
  struct Row {
    uint32_t code;
    const char* ossl;
    int len;
    const char* oid;
  };
  // Each supported code must hash exactly like the matching OpenSSL digest and report that
  // digest's length and OID.
  for (const Row& r : {Row{0x21, "SM3", 32, "1.2.156.10197.1.401"}, Row{0x31, "SHA1", 20, "1.3.14.3.2.26"},
                       Row{0x32, "SHA256", 32, "2.16.840.1.101.3.4.2.1"},
                       Row{0x33, "MD5", 16, "1.2.840.113549.2.5"}}) {
    BinData out;
    ASSERT_EQ(digest(bin(data), r.code, out), rc::kOk) << r.ossl;
    EXPECT_EQ(bytes(out), test::osslDigest(r.ossl, data)) << r.ossl;
    EXPECT_EQ(hashLen(r.code), r.len);
    EXPECT_STREQ(hashOid(r.code), r.oid);
  }
  struct Bad {
    uint32_t code;
    uint32_t expected;
  };
  // The refused codes fall into three kinds: unknown codes, 0x22, which needs a key, and codes
  // with no fixed output length.
  for (const Bad& b : {Bad{0x20, rc::kDigestBadCode}, Bad{0x34, rc::kDigestBadCode}, Bad{0, rc::kDigestBadCode},
                       Bad{0x22, rc::kDigestNeedsKey}, Bad{0x23, rc::kDigestNoLength},
                       Bad{0x30, rc::kDigestNoLength}}) {
    BinData out;
    EXPECT_EQ(digest(bin(data), b.code, out), b.expected) << std::hex << b.code;
  }
  // digest refuses 0x22, yet it reports the same 32-byte length and OID as 0x21. An unknown code
  // gives -1 and an empty OID.
  EXPECT_EQ(hashLen(0x22), 32);
  EXPECT_EQ(hashLen(0x25), -1);
  EXPECT_STREQ(hashOid(0x22), "1.2.156.10197.1.401");
  EXPECT_STREQ(hashOid(0x25), "");
}

// ---- RSA --------------------------------------------------------------------------------------

struct RsaFixture {
  test::PkeyPtr key{EVP_RSA_gen(2048)};
  // Exports the public half as a DER RSAPublicKey. i2d allocates the buffer, and a failed export,
  // where n is not positive, yields an empty vector.
  Bytes pkcs1() const {
    unsigned char* der = nullptr;
    const int n = i2d_RSAPublicKey(EVP_PKEY_get0_RSA(key.get()), &der);
    Bytes out(der, der + (n > 0 ? n : 0));
    OPENSSL_free(der);
    return out;
  }
  // Signs with the named digest through OpenSSL. The 512-byte buffer holds a signature from a key
  // of up to 4096 bits. On success the vector is cut to the real length n; on failure it is left
  // empty, which callers check.
  Bytes sign(const char* md, const Bytes& data) const {
    EVP_MD_CTX* c = EVP_MD_CTX_new();
    size_t n = 512;
    Bytes sig(n);
    const bool ok = EVP_DigestSignInit_ex(c, nullptr, md, nullptr, nullptr, key.get(), nullptr) == 1 &&
                    EVP_DigestSign(c, sig.data(), &n, data.data(), data.size()) == 1;
    EVP_MD_CTX_free(c);
    sig.resize(ok ? n : 0);
    return sig;
  }
};

TEST(RSAPublicKey, VerifiesOpenSslSignaturesPerHashCode) {
  RsaFixture f;
  RSAPublicKey k;
  ASSERT_EQ(k.getAlg(), 0u);
  ASSERT_EQ(k.init(bin(f.pkcs1())), rc::kOk);
  EXPECT_EQ(k.getAlg(), alg::kKeyRsaOther);
  EXPECT_EQ(k.bits(), 2048);
  const Bytes data = test::randomBytes(100);
  struct Row {
    uint32_t code;
    const char* md;
  };
  // Each accepted hash code must verify OpenSSL's signature and must reject it once a single bit
  // of the data is flipped.
  for (const Row& r : {Row{0x31, "SHA1"}, Row{0x32, "SHA256"}, Row{0x33, "MD5"}}) {
    const Bytes sig = f.sign(r.md, data);
    ASSERT_FALSE(sig.empty());
    EXPECT_EQ(k.verify(bin(data), r.code, bin(sig)), rc::kOk) << r.md;
    Bytes other = data;
    other[0] ^= 1;
    EXPECT_EQ(k.verify(bin(other), r.code, bin(sig)), rc::kGenericFailure) << r.md;
  }
  const Bytes sha1Sig = f.sign("SHA1", data);
  // verifyDefault accepts a SHA-1 signature, so its hash is the one that code 0x31 selects.
  EXPECT_EQ(k.verifyDefault(bin(data), bin(sha1Sig)), rc::kOk);
  // An unknown code fails in the digest step with kDigestNoLength, while 0x20 and SM3's 0x21 are
  // refused by the RSA key itself.
  EXPECT_EQ(k.verify(bin(data), 0x25, bin(sha1Sig)), rc::kDigestNoLength);
  EXPECT_EQ(k.verify(bin(data), 0x21 - 1, bin(sha1Sig)), rc::kRsaHashUnsupported);
  EXPECT_EQ(k.verify(bin(data), 0x21, bin(sha1Sig)), rc::kRsaHashUnsupported);
}

TEST(RSAPublicKey, VerifyHashTakesOnlySha256Digests) {
  RsaFixture f;
  RSAPublicKey k;
  ASSERT_EQ(k.init(bin(f.pkcs1())), rc::kOk);
  const Bytes data = test::randomBytes(64);
  // verifyHash accepts only a SHA-256 digest; a SHA-1 digest and an empty one are both refused
  // with kRsaHashUnsupported.
  EXPECT_EQ(k.verifyHash(bin(test::osslDigest("SHA256", data)), bin(f.sign("SHA256", data))), rc::kOk);
  EXPECT_EQ(k.verifyHash(bin(test::osslDigest("SHA1", data)), bin(f.sign("SHA1", data))),
            rc::kRsaHashUnsupported);
  EXPECT_EQ(k.verifyHash(BinData(), bin(f.sign("SHA256", data))), rc::kRsaHashUnsupported);
}

TEST(RSAPublicKey, EncryptsForOpenSslAndEncodesCanonically) {
  RsaFixture f;
  RSAPublicKey k;
  ASSERT_EQ(k.init(bin(f.pkcs1())), rc::kOk);
  BinData enc;
  EXPECT_EQ(k.getEncode(enc), rc::kOk);
  // The encoding is the same PKCS#1 DER the key was loaded from, byte for byte.
  EXPECT_EQ(bytes(enc), f.pkcs1());
  // Messages of 0 to 245 bytes fit a 2048-bit key with PKCS#1 v1.5 padding (256 - 11). Each
  // ciphertext has the 256-byte modulus length, and OpenSSL decrypts it back using that padding.
  for (size_t len : {0, 1, 100, 245}) {
    const Bytes msg = test::randomBytes(len);
    BinData c;
    ASSERT_EQ(k.encrypt(bin(msg), c), rc::kOk) << len;
    EXPECT_EQ(c.len(), 256u);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(f.key.get(), nullptr);
    Bytes plain(256);
    size_t n = plain.size();
    ASSERT_EQ(EVP_PKEY_decrypt_init(ctx), 1);
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
    EXPECT_EQ(EVP_PKEY_decrypt(ctx, plain.data(), &n, c.buf(), c.len()), 1);
    EVP_PKEY_CTX_free(ctx);
    plain.resize(n);
    EXPECT_EQ(plain, msg);
  }
  BinData c;
  EXPECT_EQ(k.encrypt(bin(test::randomBytes(246)), c), rc::kGenericFailure);  // over 256 - 11
}

TEST(RSAPublicKey, EmptyAndBrokenKeys) {
  RSAPublicKey k;
  BinData out;
  EXPECT_EQ(k.encrypt(bin(Bytes{1}), out), rc::kRsaKeyEmpty);
  EXPECT_EQ(k.getEncode(out), rc::kRsaKeyEmpty);
  // Loading fails with one of two codes: one for no bytes at all, another for bytes that don't
  // parse as a key.
  EXPECT_EQ(k.init(BinData()), rc::kRsaNoKeyBytes);
  EXPECT_EQ(k.init(bin(Bytes{0x30, 0x03, 0x02, 0x01})), rc::kRsaKeyBad);
  RsaFixture f;
  ASSERT_EQ(k.init(bin(f.pkcs1())), rc::kOk);
  // A failed init clears a key that loaded earlier, so getAlg falls back to 0.
  EXPECT_EQ(k.init(bin(Bytes{0x30})), rc::kRsaKeyBad);  // the earlier key is gone
  EXPECT_EQ(k.getAlg(), 0u);
}

// ---- SM2 --------------------------------------------------------------------------------------

struct Sm2Fixture {
  // Generates a fresh OpenSSL key for each test and loads its uncompressed point into ours,
  // recording a failure if that load fails.
  test::PkeyPtr key = test::osslSm2Generate();
  Bytes point = test::osslSm2Public(key.get());  // 04 || X || Y
  SM2PublicKey ours;
  Sm2Fixture() { EXPECT_EQ(ours.init(bin(point)), rc::kOk); }
};

TEST(SM2PublicKey, AcceptsTheThreeKeyForms) {
  Sm2Fixture f;
  // Builds two more forms of the same key: 8 filler bytes before X || Y (72 bytes), and a 16-byte
  // header before X || Y (80 bytes). Each form must re-encode to the 65-byte point.
  Bytes headered(8, 0xEE);
  headered.insert(headered.end(), f.point.begin() + 1, f.point.end());
  Bytes blob = {0x06, 0x02, 0x00, 0x00, 0x01, 0x34, 0x00, 0x00, 'S', 'M', '2', '1', 0x00, 0x01, 0x00, 0x00};
  blob.insert(blob.end(), f.point.begin() + 1, f.point.end());
  for (const Bytes& form : {f.point, headered, blob}) {
    SM2PublicKey k;
    ASSERT_EQ(k.init(bin(form)), rc::kOk) << form.size();
    BinData enc;
    ASSERT_EQ(k.getEncode(enc), rc::kOk);
    EXPECT_EQ(bytes(enc), f.point);
    EXPECT_EQ(k.getAlg(), alg::kKeySm2);
  }
  // Other values at byte 5 of the header are accepted as well.
  for (uint8_t hi : {0x14, 0x74, 0xB4}) {
    Bytes b = blob;
    b[5] = hi;
    SM2PublicKey k;
    EXPECT_EQ(k.init(bin(b)), rc::kOk) << int(hi);
  }
}

TEST(SM2PublicKey, RawAndDerSignaturesVerifyForEveryHashCode) {
  Sm2Fixture f;
  const Bytes msg = test::randomBytes(77);
  const Bytes der = test::osslSm2Sign(f.key.get(), msg);
  BinData raw;
  // OpenSSL's DER signature converts to a 64-byte raw form, and each hash code in the loop accepts
  // either form.
  ASSERT_TRUE(sm2SigDerToRaw(bin(der), raw));
  ASSERT_EQ(raw.len(), 64u);
  for (uint32_t code : {0x21u, 0x22u, 0x31u}) {
    EXPECT_EQ(f.ours.verify(bin(msg), code, bin(der)), rc::kOk) << code;
    EXPECT_EQ(f.ours.verify(bin(msg), code, raw), rc::kOk) << code;
  }
  EXPECT_EQ(f.ours.verifyDefault(bin(msg), bin(der)), rc::kOk);
  // verifyHash with e = SM3(Z || M) computed by hand.
  BinData z, e;
  ASSERT_EQ(f.ours.getDefaultZ(z), rc::kOk);
  Bytes zm = bytes(z);
  zm.insert(zm.end(), msg.begin(), msg.end());
  ASSERT_EQ(digest(bin(zm), alg::kHashSm3, e), rc::kOk);
  // e is SM3 over Z followed by the message, so verifyHash must accept it with the raw signature
  // and with that raw signature converted back to DER.
  EXPECT_EQ(f.ours.verifyHash(e, raw), rc::kOk);
  BinData back;
  ASSERT_TRUE(sm2SigRawToDer(raw, back));
  EXPECT_EQ(f.ours.verifyHash(e, back), rc::kOk);
  Bytes wrong = msg;
  wrong.back() ^= 0x80;
  // Flipping the top bit of the last message byte must break the signature.
  EXPECT_EQ(f.ours.verify(bin(wrong), 0x22, raw), rc::kGenericFailure);
}

TEST(SM2PublicKey, DerIntegerWithoutSignByteStillVerifies) {
  Sm2Fixture f;
  // Find an OpenSSL signature whose r needs a sign byte (33-byte INTEGER), then drop that byte.
  for (int attempt = 0; attempt < 200; ++attempt) {
    const Bytes msg = test::randomBytes(20);
    Bytes der = test::osslSm2Sign(f.key.get(), msg);
    // In the DER, the SEQUENCE header takes bytes 0 and 1, and r's INTEGER tag and length take
    // bytes 2 and 3. A 33-byte r starts with a zero byte at index 4. Removing that byte means
    // reducing both the INTEGER length and the SEQUENCE length by one.
    if (der[3] != 33) continue;
    ASSERT_EQ(der[4], 0x00);
    der.erase(der.begin() + 4);
    der[3] = 32;
    der[1] -= 1;
    EXPECT_EQ(f.ours.verify(bin(msg), 0x22, bin(der)), rc::kOk);
    return;
  }
  FAIL() << "no signature with a 33-byte r in 200 attempts";
}

TEST(SM2PublicKey, EncryptionIsFreshAndDecryptsInOpenSsl) {
  Sm2Fixture f;
  const Bytes msg = test::randomBytes(32);
  BinData a, b;
  ASSERT_EQ(f.ours.encrypt(bin(msg), a), rc::kOk);
  ASSERT_EQ(f.ours.encrypt(bin(msg), b), rc::kOk);
  // Encryption is randomized, so the same message gives two different ciphertexts, and OpenSSL
  // decrypts each of them.
  EXPECT_FALSE(a.equals(b));
  for (const BinData* c : {&a, &b}) {
    Bytes plain;
    ASSERT_TRUE(test::osslSm2Decrypt(f.key.get(), bytes(*c), plain));
    EXPECT_EQ(plain, msg);
  }
  BinData raw;
  // The raw form of a 32-byte message is 128 bytes, 96 more than the message. Converting it back
  // to DER reproduces the original ciphertext exactly.
  ASSERT_TRUE(sm2CipherDerToRaw(a, raw));
  EXPECT_EQ(raw.len(), 32u + 96u);
  BinData der;
  ASSERT_TRUE(sm2CipherRawToDer(raw, der));
  EXPECT_TRUE(der.equals(a));
}

TEST(SM2PublicKey, UserValueAndEmptyKey) {
  Sm2Fixture f;
  BinData z1, z2, z3;
  ASSERT_EQ(f.ours.getDefaultZ(z1), rc::kOk);
  ASSERT_EQ(f.ours.getZ(BinData(std::string_view("1234567812345678")), z2), rc::kOk);
  ASSERT_EQ(f.ours.getZ(BinData(std::string_view("someone else")), z3), rc::kOk);
  // The default Z equals the Z for the ID 1234567812345678 and differs from the Z for another ID;
  // it is 32 bytes long.
  EXPECT_TRUE(z1.equals(z2));
  EXPECT_FALSE(z1.equals(z3));
  EXPECT_EQ(z1.len(), 32u);
  BinData tooLong;
  // An 8192-byte ID is 65536 bits, which is too long for the 16-bit bit-length field that goes
  // into Z.
  tooLong.resize(8192);
  tooLong.zero();
  EXPECT_EQ(f.ours.getZ(tooLong, z3), rc::kSm2IdTooLong);

  SM2PublicKey empty;
  BinData out;
  EXPECT_EQ(empty.getAlg(), 0u);
  EXPECT_EQ(empty.getDefaultZ(out), rc::kSm2KeyEmpty);
  EXPECT_EQ(empty.getEncode(out), rc::kSm2KeyEmpty);
  // On an empty key, encrypt and verify fail with kGenericFailure, not with the kSm2KeyEmpty that
  // the Z and encoding getters give.
  EXPECT_EQ(empty.encrypt(bin(Bytes{1, 2}), out), rc::kGenericFailure);
  EXPECT_EQ(empty.verify(bin(Bytes{1}), 0x22, bin(Bytes(64, 1))), rc::kGenericFailure);
}

}  // namespace
}  // namespace sigvale
