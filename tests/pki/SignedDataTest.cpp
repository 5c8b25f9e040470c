// Signed data: our builder against the openssl command, SM2 parts against OpenSSL 3's SM2, and the
// verification loop over signers and embedded certificates.
#include <gtest/gtest.h>

#include "core/pki/Digest.h"
#include "core/pki/Pkcs7Builders.h"
#include "tests/pki/MessageFixture.h"
#include "tests/pki/SoftKeys.h"
#include "tests/support/Shell.h"

namespace sigvale::test {

namespace {

// The code that verify and verifyWithCert give when no signer checks out.
constexpr uint32_t kNoSigner = 0xFFFFFFFF;
// The content contains line breaks, so any line-end translation by the openssl command would show
// up in the comparison.
const std::string kContent = "Signed content, line one\nline two\n";

std::string derText(const Pkcs7& p7) {
  BinData der;
  EXPECT_EQ(p7.getDer(der), 0u);
  return std::string(der.view());
}

// The signer info's signature and the bytes it covers (the attributes as received, or the content).
struct SignedPart {
  Bytes signedBytes;
  Bytes signature;
};

// Takes only the first signer. With signed attributes, the signature covers their DER re-encoded
// as a SET OF, which PKCS7_ATTR_VERIFY produces, rather than the implicit [0] tag they carry in
// the message. Without attributes, it covers the content.
SignedPart signedPartOf(const Pkcs7& p7, const std::string& content) {
  const PKCS7_SIGNER_INFO* si = sk_PKCS7_SIGNER_INFO_value(p7.get()->d.sign->signer_info, 0);
  SignedPart out;
  out.signature.assign(si->enc_digest->data, si->enc_digest->data + si->enc_digest->length);
  if (si->auth_attr == nullptr) {
    out.signedBytes.assign(content.begin(), content.end());
    return out;
  }
  unsigned char* der = nullptr;
  const int len = ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(si->auth_attr), &der, ASN1_ITEM_rptr(PKCS7_ATTR_VERIFY));
  out.signedBytes.assign(der, der + len);
  OPENSSL_free(der);
  return out;
}

}  // namespace

class SignedData : public MessageFixture {};

TEST_F(SignedData, RsaMessagesVerifyWithOpensslAndOurselves) {
  SoftRsaKey key(pki().key("rsaUser"));
  const Cert signer = cert("rsaUser");
  const std::string data = scratch("content.txt", kContent);
  // Covers attached and detached messages, with and without signed attributes, under hash codes
  // 0x31 and 0x32. Each message must verify with both openssl tools against rsaCa and with our own
  // verify.
  struct Case {
    bool attached;
    bool incAttr;
    uint32_t hash;
    uint32_t ownResult;  // what our own verification gives
  } cases[] = {
      {true, true, 0x31, 0},     {true, false, 0x31, 0},          {false, true, 0x31, 0},
      {false, false, 0x31, 0},   {true, true, 0x32, 0},   {false, false, 0x32, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "attached " << c.attached << " incAttr " << c.incAttr << " hash " << c.hash);
    Pkcs7 p7;
    ASSERT_EQ(makeSignedData(bytes(kContent), signer, &key, c.hash, c.attached, c.incAttr, true, false, p7), 0u);
    const std::string msg = scratch("msg.p7", derText(p7));
    const std::string detached = c.attached ? "" : " -content " + shellQuote(data);
    const std::string out = pki().path("out.txt");
    for (const char* tool : {"cms", "smime"}) {
      // -binary stops openssl from translating the content's line ends, -purpose any skips the
      // certificate purpose check, and -content supplies the content of a detached message.
      const ShellResult r = runShell(std::string("openssl ") + tool + " -verify -binary -inform DER -purpose any -in " +
                                     shellQuote(msg) + " -CAfile " + shellQuote(pki().pem("rsaCa")) + detached +
                                     " -out " + shellQuote(out));
      EXPECT_EQ(r.status, 0) << tool << ": " << r.output;
      EXPECT_EQ(readFile(out), kContent) << tool;
    }
    EXPECT_EQ(p7.hasContent(), c.attached);
    EXPECT_EQ(p7.getNumOfCert(), 1);
    // index starts at -1 and must be set to 0, the first signer, on success.
    int index = -1;
    EXPECT_EQ(c.attached ? p7.verify(index) : p7.verifyDetached(bytes(kContent), index), c.ownResult);
    EXPECT_EQ(index, c.ownResult == 0 ? 0 : -1);
    SignerInfo si;
    ASSERT_EQ(p7.getSignerInfo(0, si), 0u);
    EXPECT_EQ(si.isMatch(signer), true);
    EXPECT_EQ(si.digestOid(), c.hash == 0x31 ? "1.3.14.3.2.26" : "2.16.840.1.101.3.4.2.1");
    const auto pub = key.getPublicKey();
    EXPECT_EQ(si.verifyContent(bytes(kContent), *pub), 0u);  // SHA-256 signers check with SHA-256
    EXPECT_NE(si.verifyContent(bytes(kContent + "!"), *pub), 0u);
  }
}

// The builder receives the SHA-1 digest with contentIsHash set, yet the detached check takes the
// full content, hashes it and matches. Any other content finds no signer.
TEST_F(SignedData, RsaSignatureOverCallersDigestVerifiesAgainstTheContent) {
  SoftRsaKey key(pki().key("rsaUser"));
  const Cert signer = cert("rsaUser");
  BinData sha1;
  ASSERT_EQ(digest(bytes(kContent), 0x31, sha1), 0u);
  Pkcs7 p7;
  ASSERT_EQ(makeSignedData(sha1, signer, &key, 0x31, false, false, false, true, p7), 0u);
  EXPECT_FALSE(p7.hasCerts());
  EXPECT_EQ(p7.verifyWithCertDetached(bytes(kContent), signer), 0u);
  EXPECT_EQ(p7.verifyWithCertDetached(bytes(kContent + "x"), signer), kNoSigner);
  int index = 0;
  EXPECT_EQ(p7.verifyDetached(bytes(kContent), index), 0x000C000Au);  // no certificate list
}

TEST_F(SignedData, Sm2MessagesRoundTripAndCheckOutWithOpenssl) {
  SoftSm2Key key(pki().key("sm2User"));
  const PkeyPtr oracleKey = loadPemKey(pki().key("sm2User"));
  const Cert signer = cert("sm2User");
  for (bool incAttr : {true, false}) {
    for (bool attached : {true, false}) {
      SCOPED_TRACE(testing::Message() << "incAttr " << incAttr << " attached " << attached);
      Pkcs7 built;
      ASSERT_EQ(makeSignedData(bytes(kContent), signer, &key, 0x21, attached, incAttr, true, false, built), 0u);
      Pkcs7 p7;  // through the encoding, as a peer would receive it
      ASSERT_EQ(p7.init(BinData(derText(built))), 0u);
      SignerInfo si;
      ASSERT_EQ(p7.getSignerInfo(0, si), 0u);
      EXPECT_EQ(si.digestOid(), "1.2.156.10197.1.401");
      EXPECT_EQ(p7.verifyWithCertDetached(bytes(kContent), signer), 0u);
      EXPECT_EQ(p7.verifyWithCertDetached(bytes("other content"), signer), kNoSigner);
      int index = -1;
      EXPECT_EQ(attached ? p7.verify(index) : p7.verifyDetached(bytes(kContent), index), 0u);
      EXPECT_EQ(index, 0);
      // OpenSSL's own SM2 verify, given the bytes the signature covers, must agree with ours
      // whether or not attributes are present.
      const SignedPart part = signedPartOf(p7, kContent);
      EXPECT_TRUE(osslSm2Verify(oracleKey.get(), part.signedBytes, part.signature));
    }
  }
}

TEST_F(SignedData, BuilderRefusals) {
  SoftRsaKey rsa(pki().key("rsaUser"));
  SoftSm2Key sm2(pki().key("sm2User"));
  const Cert rsaCert = cert("rsaUser");
  const Cert sm2Cert = cert("sm2User");
  const Cert none;
  // Every row asks for an attached message with certificates, and each refusal returns its code
  // and leaves the output empty. Hash codes the key type cannot use, including MD5 for RSA, share
  // 0x0008000C.
  struct Case {
    const char* what;
    std::string content;
    const Cert* cert;
    IPrivateKey* key;
    uint32_t hash;
    bool incAttr;
    bool contentIsHash;
    uint32_t code;
  } cases[] = {
      {"hash below range", kContent, &rsaCert, &rsa, 0x20, false, false, 0x000D0005},
      {"hash above range", kContent, &rsaCert, &rsa, 0x34, false, false, 0x000D0005},
      {"empty content", "", &rsaCert, &rsa, 0x31, false, false, 0x000D0005},
      {"no key", kContent, &rsaCert, nullptr, 0x31, false, false, 0x000D0005},
      {"no certificate", kContent, &none, &rsa, 0x31, false, false, 0x000D0004},
      {"SM2 with SHA-1", kContent, &sm2Cert, &sm2, 0x31, false, false, 0x0008000C},
      {"RSA with SM3", kContent, &rsaCert, &rsa, 0x21, false, false, 0x0008000C},
      {"RSA with MD5", kContent, &rsaCert, &rsa, 0x33, false, false, 0x0008000C},
      {"attributes over a digest", kContent, &rsaCert, &rsa, 0x31, true, true, 0x000D0008},
  };
  for (const Case& c : cases) {
    Pkcs7 p7;
    EXPECT_EQ(makeSignedData(bytes(c.content), *c.cert, c.key, c.hash, true, c.incAttr, true, c.contentIsHash, p7),
              c.code)
        << c.what;
    EXPECT_TRUE(p7.empty()) << c.what;
  }
}

TEST_F(SignedData, SecondSignerVerifiesWhenTheFirstCertificateIsNotEmbedded) {
  SoftRsaKey otherKey(pki().key("otherCa"));
  SoftRsaKey userKey(pki().key("rsaUser"));
  const Cert other = cert("otherCa");
  const Cert user = cert("rsaUser");
  Pkcs7 first;
  Pkcs7 second;
  ASSERT_EQ(makeSignedData(bytes(kContent), other, &otherKey, 0x31, true, true, false, false, first), 0u);
  ASSERT_EQ(makeSignedData(bytes(kContent), user, &userKey, 0x31, true, true, true, false, second), 0u);
  // Inserts a copy of the first message's signer at position 0 of a copy of the second message.
  // The combined message then has two signers but embeds only the second signer's certificate. The
  // insert returns the new count.
  PKCS7* both = PKCS7_dup(second.get());
  auto* si = static_cast<PKCS7_SIGNER_INFO*>(ASN1_item_dup(
      ASN1_ITEM_rptr(PKCS7_SIGNER_INFO), sk_PKCS7_SIGNER_INFO_value(first.get()->d.sign->signer_info, 0)));
  ASSERT_GT(sk_PKCS7_SIGNER_INFO_insert(both->d.sign->signer_info, si, 0), 0);
  Pkcs7 p7;
  p7.adopt(both);
  ASSERT_EQ(p7.getNumOfSignerInfo(), 2);
  int index = -1;
  EXPECT_EQ(p7.verify(index), 0u);
  EXPECT_EQ(index, 0);
  // Given the certificate directly, the first signer verifies even though its certificate is not
  // in the message; a certificate that matches no signer gives kNoSigner.
  EXPECT_EQ(p7.verifyWithCert(other), 0u);  // the first signer, by the given certificate
  EXPECT_EQ(p7.verifyWithCert(cert("sm2User")), kNoSigner);
}

TEST_F(SignedData, MatchingCertificateWithoutUsableKey) {
  SoftRsaKey key(pki().key("rsaUser"));
  Pkcs7 signedOnly;
  ASSERT_EQ(makeSignedData(bytes(kContent), cert("rsaUser"), &key, 0x31, true, true, false, false, signedOnly), 0u);
  const Cert twin = cert("p256Twin");
  // The extra certificate is added after signing, so the signature is unchanged. verify, and
  // verifyWithCert with that certificate, both fail with 0x000C000B; only the real signer's
  // certificate verifies.
  PKCS7* withTwin = PKCS7_dup(signedOnly.get());
  ASSERT_EQ(PKCS7_add_certificate(withTwin, twin.x509()), 1);
  Pkcs7 p7;
  p7.adopt(withTwin);
  int index = -1;
  EXPECT_EQ(p7.verify(index), 0x000C000Bu);
  EXPECT_EQ(p7.verifyWithCert(twin), 0x000C000Bu);
  EXPECT_EQ(p7.verifyWithCert(cert("rsaUser")), 0u);
}

}  // namespace sigvale::test
