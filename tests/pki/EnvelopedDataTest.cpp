// Enveloped data: our builder and parsers round trip with our keys, the SM2 key wrap opens with
// OpenSSL 3's SM2 and the SM4 content with OpenSSL's SM4.
#include <gtest/gtest.h>

#include "core/pki/Pkcs7Builders.h"
#include "core/pki/SymmUtil.h"
#include "tests/pki/MessageFixture.h"
#include "tests/pki/SoftKeys.h"

namespace sigvale::test {

namespace {

// At 57 bytes the plaintext spans several blocks of an 8- or 16-byte block cipher, so more than
// one block is encrypted and decrypted.
const std::string kPlain = "Enveloped plaintext that is longer than one cipher block.";

// Encodes the built message to DER and parses that again, so each check sees what a receiver would
// get rather than the builder's in-memory object. If either step fails, the failure is recorded
// and an empty message comes back.
Pkcs7 reparsed(const Pkcs7& built) {
  BinData der;
  EXPECT_EQ(built.getDer(der), 0u);
  Pkcs7 p7;
  EXPECT_EQ(p7.init(der), 0u);
  return p7;
}

// Opens the message with the recipient's key: the wrapped key, then the content.
std::string open(const Pkcs7& p7, IPrivateKey& key, uint32_t symm) {
  RecipInfo ri;
  EncContent ec;
  BinData encKey, cek, iv, data, plain;
  EXPECT_EQ(p7.getRecipInfo(0, ri), 0u);
  EXPECT_EQ(ri.getEncKey(encKey), 0u);
  EXPECT_EQ(key.decrypt(encKey, cek), 0u);
  EXPECT_EQ(p7.getEncContent(ec), 0u);
  EXPECT_EQ(ec.getEncData(data), 0u);
  // The result is not checked here. For ciphers that carry a NULL parameter, getIV fails with
  // 0x00090002 and leaves iv empty, and that empty IV is passed on to the decryption as it is.
  ec.getIV(iv);
  EXPECT_EQ(SymmUtil::decrypt(cek, iv, data, plain, symm), 0u);
  return std::string(plain.view());
}

}  // namespace

class EnvelopedData : public MessageFixture {};

// Each row builds a message for one recipient and cipher code, reparses it and checks the reported
// code and the IV. Code 0x41 is reported back as 0x42 and has no IV, yet opening still uses the
// code the message was built with.
TEST_F(EnvelopedData, RsaAndSm2RecipientsForEveryCipher) {
  SoftRsaKey rsa(pki().key("rsaUser"));
  SoftSm2Key sm2(pki().key("sm2User"));
  struct Case {
    const char* who;
    IPrivateKey* key;
    uint32_t symm;
    uint32_t reported;  // getSymmAlg
    int ivLen;          // -1: NULL parameter; RC4 carries an empty OCTET STRING
  } cases[] = {
      {"rsaUser", &rsa, 0x43, 0x43, 8},  {"rsaUser", &rsa, 0x44, 0x44, 8},  {"rsaUser", &rsa, 0x45, 0x45, 16},
      {"rsaUser", &rsa, 0x46, 0x46, 0}, {"rsaUser", &rsa, 0x41, 0x42, -1}, {"sm2User", &sm2, 0x41, 0x42, -1},
      {"sm2User", &sm2, 0x42, 0x42, -1}, {"sm2User", &sm2, 0x45, 0x45, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.who << " symm " << c.symm);
    const Cert recipient = cert(c.who);
    Pkcs7 built;
    ASSERT_EQ(makeEnvelopedData(bytes(kPlain), recipient, c.symm, built), 0u);
    const Pkcs7 p7 = reparsed(built);
    EXPECT_TRUE(p7.isEnvelop());
    EXPECT_FALSE(p7.isSigned());
    ASSERT_EQ(p7.getNumOfRecipInfo(), 1);
    RecipInfo ri;
    ASSERT_EQ(p7.getRecipInfo(0, ri), 0u);
    EXPECT_TRUE(ri.isMatch(recipient));
    // The other user's certificate must not match, so isMatch cannot simply answer true for any
    // certificate.
    EXPECT_FALSE(ri.isMatch(cert(c.key == &rsa ? "sm2User" : "rsaUser")));
    EncContent ec;
    ASSERT_EQ(p7.getEncContent(ec), 0u);
    EXPECT_EQ(ec.getSymmAlg(), c.reported);
    BinData iv;
    EXPECT_EQ(ec.getIV(iv), c.ivLen < 0 ? 0x00090002u : 0u);
    EXPECT_EQ(int(iv.len()), c.ivLen < 0 ? 0 : c.ivLen);
    EXPECT_EQ(open(p7, *c.key, c.symm), kPlain);
  }
}

// The key-encryption algorithm and its parameter are checked by OID. Then OpenSSL alone unwraps
// the content key, which must be 16 bytes, and decrypts the content in ECB mode with no IV, so
// content built with code 0x41 opens with OpenSSL's SM4-ECB.
TEST_F(EnvelopedData, Sm2KeyWrapAndSm4ContentOpenWithOpenssl) {
  const PkeyPtr oracleKey = loadPemKey(pki().key("sm2User"));
  Pkcs7 built;
  ASSERT_EQ(makeEnvelopedData(bytes(kPlain), cert("sm2User"), 0x41, built), 0u);
  const Pkcs7 p7 = reparsed(built);
  RecipInfo ri;
  ASSERT_EQ(p7.getRecipInfo(0, ri), 0u);
  const X509_ALGOR* kea = ri.get()->key_enc_algor;
  EXPECT_EQ(oidText(kea->algorithm), "1.2.840.10045.2.1");
  ASSERT_NE(kea->parameter, nullptr);
  ASSERT_EQ(kea->parameter->type, V_ASN1_OBJECT);
  EXPECT_EQ(oidText(kea->parameter->value.object), "1.2.156.10197.1.301");
  BinData encKey, data;
  ASSERT_EQ(ri.getEncKey(encKey), 0u);
  Bytes cek;
  ASSERT_TRUE(osslSm2Decrypt(oracleKey.get(), encKey.toVector(), cek));
  EXPECT_EQ(cek.size(), 16u);
  EncContent ec;
  ASSERT_EQ(p7.getEncContent(ec), 0u);
  ASSERT_EQ(ec.getEncData(data), 0u);
  Bytes plain;
  ASSERT_TRUE(osslCipher("SM4-ECB", cek, {}, data.toVector(), false, plain));
  EXPECT_EQ(std::string(plain.begin(), plain.end()), kPlain);
}

// Each refusal returns its own code and leaves the output message empty. An empty plaintext gets
// the same code as an unusable cipher code, and a default Cert gets a code of its own.
TEST_F(EnvelopedData, BuilderRefusals) {
  const Cert rsaCert = cert("rsaUser");
  const Cert none;
  struct Case {
    std::string plain;
    const Cert* cert;
    uint32_t symm;
    uint32_t code;
  } cases[] = {
      {kPlain, &rsaCert, 0x40, 0x000E0002}, {kPlain, &rsaCert, 0x4A, 0x000E0002}, {kPlain, &rsaCert, 0x80, 0x000E0002},
      {kPlain, &rsaCert, 0x90, 0x000E0002}, {"", &rsaCert, 0x45, 0x000E0002},     {kPlain, &none, 0x45, 0x000E0003},
      {kPlain, &rsaCert, 0x47, 0x00010002},  // a valid code without a software cipher
      {kPlain, &rsaCert, 0x8F, 0x00010002},
  };
  for (const Case& c : cases) {
    Pkcs7 p7;
    EXPECT_EQ(makeEnvelopedData(bytes(c.plain), *c.cert, c.symm, p7), c.code) << c.symm;
    EXPECT_TRUE(p7.empty());
  }
}

}  // namespace sigvale::test
