// The certificate object and its JSON, checked against what the openssl command says about the
// same certificates.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/gateway/ResultCodes.h"
#include "core/pki/AlgorithmCodes.h"
#include "core/pki/CertJson.h"
#include "core/gateway/SmOids.h"
#include "tests/pki/CertFixture.h"
#include "tests/support/Shell.h"

namespace sigvale::test {
namespace {

class CertJsonTest : public CertFixture {
 protected:
  // Reads the named certificate's DER from the fixture's PKI and parses it, logging a failed init
  // together with the name.
  static Cert load(const std::string& name) {
    Cert c;
    const std::string der = pki().der(name);
    EXPECT_EQ(c.init(reinterpret_cast<const unsigned char*>(der.data()), der.size()), 0u) << name;
    return c;
  }

  std::string expectedDnJson(const std::string& dn, const std::string& reDn, const std::string& winDn,
                             const std::string& names) {
    // For fmt, doubled braces are literal braces. The four arguments fill in dn, reDn, winDn and
    // the inside of the names array.
    return fmt::format(R"({{"dn":"{}","reDn":"{}","winDn":"{}","names":[{}]}})", dn, reDn, winDn, names);
  }
};

TEST_F(CertJsonTest, RsaUserCertificateRendersEveryMemberInOrder) {
  addSmOids();
  const Cert alice = load("alice");
  // The names array follows a fixed order by attribute type (here CN, C, L, ST, O, OU, E), not the
  // subject's order. winDn writes ST and emailAddress as S and E.
  const std::string subject = expectedDnJson(
      "C=CN, ST=Beijing, L=Haidian, O=Acme, OU=Dev, OU=Ops, CN=Alice, emailAddress=alice@example.com",
      "emailAddress=alice@example.com, CN=Alice, OU=Ops, OU=Dev, O=Acme, L=Haidian, ST=Beijing, C=CN",
      "C=CN, S=Beijing, L=Haidian, O=Acme, OU=Dev, OU=Ops, CN=Alice, E=alice@example.com",
      R"({"CN":"Alice"},{"C":"CN"},{"L":"Haidian"},{"ST":"Beijing"},{"O":"Acme"},{"OU":"Dev"},{"OU":"Ops"},)"
      R"({"E":"alice@example.com"})");
  const std::string issuer = expectedDnJson("C=CN, O=Acme, CN=Test RSA CA", "CN=Test RSA CA, O=Acme, C=CN",
                                            "C=CN, O=Acme, CN=Test RSA CA",
                                            R"({"CN":"Test RSA CA"},{"C":"CN"},{"O":"Acme"})");
  // keyUsage 192 is 0xC0, the digitalSignature and nonRepudiation bits the fixture set.
  // "extension" lists only the UTF8String and PrintableString values the fixture added. The
  // serial, times, identifier and base64 all come from the openssl command for the same
  // certificate.
  const std::string expected = fmt::format(
      R"({{"ver":2,"SN":"{}","signAlg":99,"keyUsage":192,"crlUrl":"http://crl.example.com/ca.crl",)"
      R"("extKeyUsage":["1.3.6.1.5.5.7.3.2","1.3.6.1.5.5.7.3.4"],"pubKeyAlg":2,"notBefore":{},"notAfter":{},)"
      R"("certId":"{}","b64":"{}","subject":{},"issuer":{},)"
      R"("extension":[{{"oid":"1.2.156.102001.1.1","value":"ID-12345"}},{{"oid":"1.2.156.102001.1.4","value":"P4"}}]}})",
      opensslSerial("alice"), opensslTime("alice", "startdate"), opensslTime("alice", "enddate"),
      opensslCertId("alice"), opensslB64("alice"), subject, issuer);
  EXPECT_EQ(jsonOf([&](JsonWriter& w) { writeCertInfo(w, alice, true); }), expected);
  EXPECT_EQ(opensslSerial("alice"), "A1");  // the 00 A1 encoding loses its sign byte
}

TEST_F(CertJsonTest, Sm2UserCertificateAfterTheSmOidsAreNamed) {
  addSmOids();
  addSmOids();  // a second call adds nothing and changes nothing
  const Cert bob = load("bob");
  EXPECT_EQ(bob.getSignAlg(), alg::kSigSm3WithSm2);
  EXPECT_EQ(bob.getAlg(), alg::kKeySm2);
  // bob is rendered with false, so "b64" is empty. Its serial 0 shows as "0", and with no CRL
  // point or extended usage it gives "" and [].
  const std::string expected = fmt::format(
      R"({{"ver":2,"SN":"0","signAlg":81,"keyUsage":48,"crlUrl":"","extKeyUsage":[],"pubKeyAlg":17,)"
      R"("notBefore":{},"notAfter":{},"certId":"{}","b64":"","subject":{},"issuer":{},"extension":[]}})",
      opensslTime("bob", "startdate"), opensslTime("bob", "enddate"), opensslCertId("bob"),
      expectedDnJson("C=CN, O=Acme, CN=Bob", "CN=Bob, O=Acme, C=CN", "C=CN, O=Acme, CN=Bob",
                     R"({"CN":"Bob"},{"C":"CN"},{"O":"Acme"})"),
      expectedDnJson("C=CN, O=Acme, CN=Test SM2 CA", "CN=Test SM2 CA, O=Acme, C=CN", "C=CN, O=Acme, CN=Test SM2 CA",
                     R"({"CN":"Test SM2 CA"},{"C":"CN"},{"O":"Acme"})"));
  EXPECT_EQ(jsonOf([&](JsonWriter& w) { writeCertInfo(w, bob, false); }), expected);
}

TEST_F(CertJsonTest, AlgorithmCodesFromKeySizeAndSignatureOid) {
  // Only 1024-bit and 4096-bit RSA keys have their own codes; a 3072-bit key gets kKeyRsaOther, as
  // the 2048-bit fixture keys do. A SHA-384 signature has no code, and the expected zero is
  // written as kKeyNone.
  const struct {
    const char* name;
    KeySpec key;
    uint32_t pubKeyAlg;
    uint32_t signAlg;
  } rows[] = {
      {"rsa1024", {"rsa", 1024, "sha1"}, alg::kKeyRsa1024, alg::kSigSha1WithRsa},
      {"rsa3072", {"rsa", 3072, "sha256"}, alg::kKeyRsaOther, alg::kSigSha256WithRsa},
      {"rsa4096", {"rsa", 4096, "sha384"}, alg::kKeyRsa4096, alg::kKeyNone},
  };
  for (const auto& row : rows) {
    // Each row creates its own self-signed CA with the row's key and digest.
    pki().makeCa(row.name, row.key, std::string("/CN=") + row.name);
    const Cert c = load(row.name);
    EXPECT_EQ(c.getAlg(), row.pubKeyAlg) << row.name;
    EXPECT_EQ(c.getSignAlg(), row.signAlg) << row.name;
  }
}

TEST_F(CertJsonTest, VersionOneCertificateWithoutExtensions) {
  // Issued without an extensions argument, the certificate is version 1, which getVersion reports
  // as 0.
  pki().issue("plain", kRsaKey, "/CN=Plain", "rsaCa", kRsaKey);
  const Cert c = load("plain");
  EXPECT_EQ(c.getVersion(), 0u);
  EXPECT_EQ(c.getKeyUsage(), 0u);
  // The vector is pre-filled with "stale" to show that the getter clears its output even when it
  // fails.
  std::vector<std::u16string> usages{u"stale"};
  EXPECT_EQ(c.getExtKeyUsage(usages), rc::kCertNoExtKeyUsage);
  EXPECT_TRUE(usages.empty());
  std::u16string url = u"stale";
  // A missing CRL distribution point is not an error: the result is 0 and the URL is emptied.
  EXPECT_EQ(c.getCrlUrl(url), 0u);
  EXPECT_EQ(url, u"");
}

TEST_F(CertJsonTest, NamesListRepeatedAttributesUpToTwenty) {
  std::string subject = "/OU=One/OU=Two/OU=Three";
  // The subject gets three OU and 25 CN attributes.
  for (int i = 0; i < 25; ++i) subject += "/CN=n" + std::to_string(i);
  pki().issue("crowd", kRsaKey, subject, "rsaCa", kRsaKey);
  DistinguishedName dn;
  ASSERT_EQ(load("crowd").getSubject(dn), 0u);
  std::string names;
  // The names array keeps at most 20 CN entries, n0 to n19, and still lists the OU entries after
  // them.
  for (int i = 0; i < 20; ++i) names += R"({"CN":"n)" + std::to_string(i) + R"("},)";
  names += R"({"OU":"One"},{"OU":"Two"},{"OU":"Three"})";
  const std::string json = jsonOf([&](JsonWriter& w) { writeDn(w, dn); });
  EXPECT_NE(json.find(R"("names":[)" + names + "]"), std::string::npos) << json;
  // getValue is not limited to 20: index 24 is the 25th CN, and index 25, past the end, returns an
  // empty string.
  EXPECT_EQ(dn.getValue(kNidCommonName, 24), u"n24");
  EXPECT_EQ(dn.getValue(kNidCommonName, 25), u"");
}

TEST_F(CertJsonTest, MultiValuedRdnInWinDn) {
  pki().issue("multi", kRsaKey, "/O=Acme/CN=Kim+title=Programmer, Lead", "rsaCa", kRsaKey, "", "0x10", true);
  DistinguishedName dn;
  ASSERT_EQ(load("multi").getSubject(dn), 0u);
  // winDn joins the members of one RDN with " + ", writes title as T, and wraps a value containing
  // a comma in quotes.
  EXPECT_EQ(dn.getWinDn(), u"O=Acme, CN=Kim + T=\"Programmer, Lead\"");
  EXPECT_EQ(dn.getDn(), u"O=Acme, CN=Kim, title=Programmer, Lead");  // the "dn" forms never escape
}

TEST_F(CertJsonTest, CrlAddressOnlyFromAFullNameStartingWithAUri) {
  pki().issue("dirFirst", kRsaKey, "/CN=DirFirst", "rsaCa", kRsaKey,
              "crlDistributionPoints=dp\n[dp]\nfullname=dirName:dirsect,URI:http://crl.example.com/x.crl\n"
              "[dirsect]\nCN=Directory\n");
  pki().issue("twoPoints", kRsaKey, "/CN=TwoPoints", "rsaCa", kRsaKey,
              "crlDistributionPoints=URI:http://first.example.com/a.crl,URI:http://second.example.com/b.crl");
  std::u16string url;
  // The first full name of dirFirst starts with a directory name, so no URL is reported even
  // though a URI follows it. When there are two URI points, only the first is returned.
  EXPECT_EQ(load("dirFirst").getCrlUrl(url), 0u);
  EXPECT_EQ(url, u"");
  EXPECT_EQ(load("twoPoints").getCrlUrl(url), 0u);
  EXPECT_EQ(url, u"http://first.example.com/a.crl");
}

TEST_F(CertJsonTest, SubjectAndIssuerNamesCompare) {
  DistinguishedName caSubject, aliceIssuer, aliceSubject;
  ASSERT_EQ(load("rsaCa").getSubject(caSubject), 0u);
  ASSERT_EQ(load("alice").getIssuer(aliceIssuer), 0u);
  ASSERT_EQ(load("alice").getSubject(aliceSubject), 0u);
  EXPECT_TRUE(caSubject.equals(aliceIssuer));
  EXPECT_FALSE(caSubject.equals(aliceSubject));
  // A default DistinguishedName never equals a parsed one. getDer on it returns kDnEmpty, and init
  // from nullptr returns kDnNoName.
  EXPECT_FALSE(caSubject.equals(DistinguishedName()));
  BinData der;
  EXPECT_EQ(caSubject.getDer(der), 0u);
  EXPECT_EQ(DistinguishedName().getDer(der), rc::kDnEmpty);
  EXPECT_EQ(DistinguishedName().init(nullptr), rc::kDnNoName);
}

TEST_F(CertJsonTest, PublicKeysAndIssuerSignatures) {
  const Cert alice = load("alice"), bob = load("bob"), rsaCa = load("rsaCa"), sm2Ca = load("sm2Ca");
  const auto aliceKey = alice.getPublicKey();
  const auto bobKey = bob.getPublicKey();
  ASSERT_TRUE(aliceKey && bobKey);
  EXPECT_EQ(aliceKey->getAlg(), alg::kKeyRsaOther);
  EXPECT_EQ(bobKey->getAlg(), alg::kKeySm2);
  // The SM2 point equals the last 65 bytes of the key openssl extracts.
  const std::string spki = mustRun("openssl x509 -in " + shellQuote(pki().pem("bob")) +
                                   " -pubkey -noout | openssl pkey -pubin -outform DER");
  BinData point;
  ASSERT_EQ(bobKey->getEncode(point), 0u);
  EXPECT_EQ(std::string(point.view()), spki.substr(spki.size() - 65));

  pki().makeCa("sha384Ca", {"rsa", 2048, "sha384"}, "/CN=SHA384 CA");
  // Each row checks subject.verifyBy(issuer). Matching issuers and self-signed roots return 0, and
  // a wrong key fails. An SM3 signature checked with an RSA key returns kRsaHashUnsupported.
  const struct {
    const char* label;
    const Cert& subject;
    const Cert& issuer;
    uint32_t code;
  } rows[] = {
      {"RSA user by its CA", alice, rsaCa, 0},
      {"SM2 user by its CA", bob, sm2Ca, 0},
      {"RSA root by itself", rsaCa, rsaCa, 0},
      {"SM2 root by itself", sm2Ca, sm2Ca, 0},
      {"RSA user by the SM2 CA", alice, sm2Ca, rc::kGenericFailure},
      {"SM2 user by the RSA CA", bob, rsaCa, rc::kRsaHashUnsupported},  // RSA takes no SM3
      {"RSA CA by its user", rsaCa, alice, rc::kGenericFailure},
  };
  for (const auto& row : rows) EXPECT_EQ(row.subject.verifyBy(row.issuer), row.code) << row.label;
  const Cert sha384 = load("sha384Ca");
  EXPECT_EQ(sha384.verifyBy(sha384), rc::kGenericFailure);  // signature algorithm without a code
  // An empty issuer gives kCertNoIssuerKey and an empty subject gives kCertEmpty; an empty object
  // also has no public key.
  EXPECT_EQ(alice.verifyBy(Cert()), rc::kCertNoIssuerKey);
  EXPECT_EQ(Cert().verifyBy(rsaCa), rc::kCertEmpty);
  EXPECT_EQ(Cert().getPublicKey(), nullptr);
}

}  // namespace
}  // namespace sigvale::test
