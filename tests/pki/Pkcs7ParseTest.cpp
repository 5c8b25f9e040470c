// Parsing and showing messages: accessors on each message kind, bad and odd input, "pkcs7Info",
// and the certificate request object.
#include <gtest/gtest.h>

#include "core/gateway/Base64.h"
#include "core/pki/Csr.h"
#include "core/pki/Pkcs7Builders.h"
#include "core/pki/Pkcs7Json.h"
#include "tests/pki/CertFixture.h"
#include "tests/pki/MessageFixture.h"
#include "tests/pki/SoftKeys.h"
#include "tests/support/Shell.h"

namespace sigvale::test {

namespace {

const std::string kContent = "Parsed content";

// Always signs with hash code 0x31 and always includes signed attributes. attached decides whether
// the content travels in the message, and incCert whether the signer's certificate does.
Pkcs7 signedMessage(const Cert& signer, IPrivateKey& key, bool attached, bool incCert,
                    const std::string& content = kContent) {
  Pkcs7 p7;
  EXPECT_EQ(makeSignedData(BinData(content), signer, &key, 0x31, attached, true, incCert, false, p7), 0u);
  return p7;
}

// A copy of the message changed by f, as a message that arrived that way would be.
template <class F>
Pkcs7 altered(const Pkcs7& p7, F&& f) {
  PKCS7* copy = PKCS7_dup(p7.get());
  f(copy);
  Pkcs7 out;
  out.adopt(copy);
  return out;
}

std::string b64Of(const Pkcs7& p7) {
  BinData der;
  p7.getDer(der);
  return b64Encode(der);
}

}  // namespace

class Pkcs7Parse : public MessageFixture {};

// Each message kind answers the accessors that don't apply to it with a fixed code. Out-of-range
// certificate indexes, both 1 and -1, give 0x000C0004, and a message without certificates reports
// its counts as -1 rather than as a code.
TEST_F(Pkcs7Parse, AccessorsByMessageKind) {
  SoftRsaKey key(pki().key("rsaUser"));
  const Cert user = cert("rsaUser");
  const Pkcs7 attached = signedMessage(user, key, true, true);
  Pkcs7 enveloped;
  ASSERT_EQ(makeEnvelopedData(BinData(kContent), user, 0x45, enveloped), 0u);
  const Pkcs7 none;

  EXPECT_TRUE(attached.isSigned() && attached.hasCerts() && attached.hasContent() && !attached.isEnvelop());
  BinData content;
  EXPECT_EQ(attached.getContent(content), 0u);
  EXPECT_EQ(std::string(content.view()), kContent);
  Cert c;
  EXPECT_EQ(attached.getCert(0, c), 0u);
  EXPECT_EQ(attached.getCert(1, c), 0x000C0004u);
  EXPECT_EQ(attached.getCert(-1, c), 0x000C0004u);
  SignerInfo si;
  EXPECT_EQ(attached.getSignerInfo(1, si), 0x000C0005u);
  RecipInfo ri;
  EncContent ec;
  // A signed message has no recipients: the recipient count is -1, and the recipient and
  // encrypted-content getters fail with codes of their own.
  EXPECT_EQ(attached.getNumOfRecipInfo(), -1);
  EXPECT_EQ(attached.getRecipInfo(0, ri), 0x000C0007u);
  EXPECT_EQ(attached.getEncContent(ec), 0x000C0009u);

  EXPECT_TRUE(enveloped.isEnvelop() && !enveloped.isSigned() && !enveloped.hasCerts() && !enveloped.hasContent());
  EXPECT_EQ(enveloped.getNumOfCert(), -1);
  EXPECT_EQ(enveloped.getCert(0, c), 0x000C0004u);
  EXPECT_EQ(enveloped.getContent(content), 0x000C0006u);
  EXPECT_EQ(enveloped.getSignerInfo(0, si), 0x000C0005u);
  EXPECT_EQ(enveloped.getRecipInfo(1, ri), 0x000C0007u);
  int index = 0;
  // Verifying a message that is not signed fails with 0x000C000A, the same code a signed message
  // without embedded certificates gives further down.
  EXPECT_EQ(enveloped.verify(index), 0x000C000Au);
  EXPECT_EQ(enveloped.verifyWithCert(user), 0x000C000Au);

  BinData der;
  std::u16string b64;
  // A default-constructed message fails the encoding and part getters with 0x000C0008, while its
  // counts stay at -1.
  EXPECT_EQ(none.getDer(der), 0x000C0008u);
  EXPECT_EQ(none.getB64(b64), 0x000C0008u);
  EXPECT_EQ(none.getEncContent(ec), 0x000C0008u);
  EXPECT_EQ(none.getNumOfCert(), -1);
  EXPECT_EQ(none.getNumOfRecipInfo(), -1);

  const Pkcs7 detachedNoCert = signedMessage(user, key, false, false);
  EXPECT_EQ(detachedNoCert.verify(index), 0x000C000Au);
  EXPECT_EQ(detachedNoCert.verifyWithCert(user), 0x000C000Au);
  // Without an embedded certificate, the message still verifies when both the content and the
  // signer's certificate are supplied.
  EXPECT_EQ(detachedNoCert.verifyWithCertDetached(BinData(kContent), user), 0u);
  const Pkcs7 detached = signedMessage(user, key, false, true);
  // With the certificate present but the content detached, verify stops at the missing content
  // with 0x000C0006, the same code getContent gives.
  EXPECT_EQ(detached.verify(index), 0x000C0006u);
  EXPECT_EQ(detached.getContent(content), 0x000C0006u);

  // The parts copy what they were taken from and answer their own codes when empty.
  EXPECT_EQ(SignerInfo().verifyContent(BinData(kContent), *key.getPublicKey()), 0x000B0001u);
  BinData bytes;
  EXPECT_EQ(RecipInfo().getEncKey(bytes), 0x000A0001u);
  EXPECT_EQ(EncContent().getEncData(bytes), 0x00090001u);
  EXPECT_EQ(EncContent().getSymmAlg(), 0u);
  // A copy encodes to exactly the same bytes as its source.
  const Pkcs7 copy = attached;
  EXPECT_EQ(b64Of(copy), b64Of(attached));
}

TEST_F(Pkcs7Parse, BadAndOddInput) {
  SoftRsaKey key(pki().key("rsaUser"));
  const Cert user = cert("rsaUser");
  BinData der;
  ASSERT_EQ(signedMessage(user, key, true, true).getDer(der), 0u);
  const std::string good(der.view());
  const std::string signedWithoutBody = std::string("\x30\x0B\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02", 13);
  const std::string dataMessage =
      std::string("\x30\x13\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x01\xA0\x06\x04\x04\x64\x61\x74\x61", 21);
  // All inputs that fail init give 0x000C0001, whether empty, cut short by even one byte, or a
  // well-formed certificate instead of a message. The two inputs that do parse have neither
  // certificates nor content, so every verify path ends in 0x000C000A.
  struct Case {
    const char* what;
    std::string bytes;
    uint32_t init;
    const char* info;  // "pkcs7Info" with needCerts, needContent, no b64; null when init fails
  } cases[] = {
      {"empty", "", 0x000C0001, nullptr},
      {"garbage", "\x01\x02\x03 not DER", 0x000C0001, nullptr},
      {"truncated", good.substr(0, good.size() / 2), 0x000C0001, nullptr},
      {"last byte cut", good.substr(0, good.size() - 1), 0x000C0001, nullptr},
      {"a certificate", pki().der("rsaUser"), 0x000C0001, nullptr},
      {"signed without body", signedWithoutBody, 0,
       R"({"isSigned":true,"isEnvelop":false,"hasCerts":false,"hasContent":false})"},
      {"plain data message", dataMessage, 0,
       R"({"isSigned":false,"isEnvelop":false,"hasCerts":false,"hasContent":false})"},
  };
  for (const Case& c : cases) {
    Pkcs7 p7;
    EXPECT_EQ(p7.init(BinData(c.bytes)), c.init) << c.what;
    // Messages that failed to parse stay empty and are neither shown nor verified.
    if (c.info == nullptr) continue;
    EXPECT_EQ(jsonOf([&](JsonWriter& w) { EXPECT_TRUE(writePkcs7Info(w, p7, true, true, false)); }), c.info) << c.what;
    int index = 0;
    EXPECT_EQ(p7.verify(index), 0x000C000Au) << c.what;
    EXPECT_EQ(p7.verifyWithCertDetached(BinData(kContent), user), 0x000C000Au) << c.what;
    EXPECT_EQ(p7.getNumOfCert(), -1) << c.what;
  }
}

TEST_F(Pkcs7Parse, UnknownAlgorithmsAndMissingAttributes) {
  SoftRsaKey key(pki().key("rsaUser"));
  const Cert user = cert("rsaUser");
  const auto pub = key.getPublicKey();
  const Pkcs7 good = signedMessage(user, key, true, true);
  // Each alteration touches only the first signer info of the signed message.
  const auto firstSigner = [](PKCS7* p7) { return sk_PKCS7_SIGNER_INFO_value(p7->d.sign->signer_info, 0); };
  const Pkcs7 unknownDigest = altered(good, [&](PKCS7* p7) { setAlgorithm(firstSigner(p7)->digest_alg, "1.2.3.4", true); });
  const Pkcs7 noMessageDigest = altered(good, [&](PKCS7* p7) {
    STACK_OF(X509_ATTRIBUTE)* attrs = firstSigner(p7)->auth_attr;
    // Finds the messageDigest attribute by NID, unlinks it from the signed attributes and frees
    // it. The other attributes and the signature are left as they were.
    X509_ATTRIBUTE_free(X509at_delete_attr(attrs, X509at_get_attr_by_NID(attrs, NID_pkcs9_messageDigest, -1)));
  });
  // verifyContent gives distinct codes for a content mismatch, an unknown digest and a missing
  // digest attribute. It returns 0 only for the unaltered signer with the original content.
  struct Case {
    const char* what;
    const Pkcs7* p7;
    std::string content;
    uint32_t code;
  } cases[] = {
      {"good", &good, kContent, 0},
      {"other content", &good, "Parsed content!", 0x000B0004},
      {"unknown digest", &unknownDigest, kContent, 0x000B0003},
      {"no message digest", &noMessageDigest, kContent, 0x000B0002},
  };
  for (const Case& c : cases) {
    SignerInfo si;
    ASSERT_EQ(c.p7->getSignerInfo(0, si), 0u);
    EXPECT_EQ(si.verifyContent(BinData(c.content), *pub), c.code) << c.what;
  }
  int index = 0;
  // The whole-message verify does not pass 0x000B0003 on: a signer whose digest is unknown leaves
  // it with 0xFFFFFFFF.
  EXPECT_EQ(unknownDigest.verify(index), 0xFFFFFFFFu);

  Pkcs7 enveloped;
  ASSERT_EQ(makeEnvelopedData(BinData(kContent), user, 0x45, enveloped), 0u);
  const Pkcs7 unknownCipher = altered(enveloped, [](PKCS7* p7) {
    // The old algorithm OID is freed before the new one is set, because the assignment would
    // otherwise drop the only pointer to it.
    ASN1_OBJECT_free(p7->d.enveloped->enc_data->algorithm->algorithm);
    p7->d.enveloped->enc_data->algorithm->algorithm = OBJ_txt2obj("1.2.3.4.5", 1);
  });
  EncContent ec;
  ASSERT_EQ(unknownCipher.getEncContent(ec), 0u);
  // An unknown content cipher still yields the encrypted content, but its algorithm code is 0, as
  // for an empty EncContent.
  EXPECT_EQ(ec.getSymmAlg(), 0u);
}

TEST_F(Pkcs7Parse, InfoObject) {
  SoftRsaKey key(pki().key("rsaUser"));
  const Cert user = cert("rsaUser");
  std::string certB64;
  ASSERT_EQ(user.getB64(certB64), 0u);
  const Pkcs7 attached = signedMessage(user, key, true, true);
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  const Pkcs7 image = signedMessage(user, key, true, false, png);
  const Pkcs7 withZero = signedMessage(user, key, true, false, std::string("text\0tail", 9));
  // The closing brace is left off so that each case can append the optional fields in their fixed
  // order: certs, then content, then b64.
  const std::string flags = R"({"isSigned":true,"isEnvelop":false,"hasCerts":true,"hasContent":true)";
  // The image row asks for certificates, but the message has none, so no certs field appears, and
  // its binary content is replaced by a marker. Content containing a zero byte is shown only up to
  // that byte.
  struct Case {
    const Pkcs7* p7;
    bool certs, content, b64;
    std::string json;
  } cases[] = {
      {&attached, false, false, false, flags + "}"},
      {&attached, true, true, true,
       flags + R"(,"certs":[")" + certB64 + R"("],"content":"Parsed content","b64":")" + b64Of(attached) + "\"}"},
      {&image, true, true, false,
       R"({"isSigned":true,"isEnvelop":false,"hasCerts":false,"hasContent":true,"content":"[ maybe bin content ]"})"},
      {&withZero, false, true, false,
       R"({"isSigned":true,"isEnvelop":false,"hasCerts":false,"hasContent":true,"content":"text"})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(jsonOf([&](JsonWriter& w) { EXPECT_TRUE(writePkcs7Info(w, *c.p7, c.certs, c.content, c.b64)); }), c.json);
  }
}

TEST_F(Pkcs7Parse, CertificateRequest) {
  Csr csr;
  std::string b64;
  DistinguishedName dn;
  // An empty request refuses a null request with 0x00070003, and both getters fail with
  // 0x00070001.
  EXPECT_EQ(csr.setReq(nullptr), 0x00070003u);
  EXPECT_EQ(csr.getB64(b64), 0x00070001u);
  EXPECT_EQ(csr.getSubject(dn), 0x00070001u);

  const std::string der = pki().path("user.csr.der");
  // The openssl command turns the user's PEM request into DER. That DER is parsed here, and the
  // object's base64 must reproduce its bytes exactly.
  mustRun("openssl req -in " + shellQuote(pki().path("rsaUser.csr")) + " -outform DER -out " + shellQuote(der));
  const std::string bytes = readFile(der);
  // d2i_X509_REQ advances the pointer it is given past the parsed bytes, so a separate pointer is
  // used and the string itself stays intact.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  X509ReqPtr req(d2i_X509_REQ(nullptr, &p, long(bytes.size())));
  ASSERT_TRUE(req);
  ASSERT_EQ(csr.setReq(req.get()), 0u);
  req.reset();  // the object keeps its own copy
  EXPECT_EQ(csr.getB64(b64), 0u);
  EXPECT_EQ(b64, b64Encode(bytes.data(), bytes.size()));
  const std::string json = jsonOf([&](JsonWriter& w) { writeCsrInfo(w, csr); });
  // rfind with start position 0 matches only at the beginning, so this checks that the JSON opens
  // with the subject object; the base64 field must close it.
  EXPECT_EQ(json.rfind(R"({"subject":{)", 0), 0u) << json;
  EXPECT_NE(json.find("CN=Rita"), std::string::npos) << json;
  EXPECT_NE(json.find(R"(,"b64":")" + b64 + "\"}"), std::string::npos) << json;
}

}  // namespace sigvale::test
