// CRLs made by `openssl ca -gencrl`: times, issuer, revoked serials, signatures, "crlInfo", and
// bytes that are not CRLs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/gateway/Base64.h"
#include "core/pki/CertJson.h"
#include "core/pki/Crl.h"
#include "tests/pki/CertFixture.h"
#include "tests/pki/MessageFixture.h"
#include "tests/support/OpenSslCrl.h"

namespace sigvale::test {

namespace {
const KeySpec kRsa{"rsa", 2048, "sha256"};
const KeySpec kSm2{"sm2", 0, ""};

// Runs f with the process time zone set to tz.
template <class F>
void inTimeZone(const char* tz, F&& f) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  setenv("TZ", tz, 1);
  tzset();
  f();
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}

// Parses a CRL and records a failed init as a test failure, but still returns the object.
Crl parsed(const std::string& der) {
  Crl crl;
  EXPECT_EQ(crl.init(BinData(der)), 0u);
  return crl;
}
}  // namespace

class CrlTest : public MessageFixture {};

TEST_F(CrlTest, RsaAndSm2CrlsParseAndVerifyAgainstTheirIssuer) {
  CrlSpec crlSpec;
  crlSpec.revoked = {{"A1", "240102030405Z"}, {"0123", "231231235959Z"}, {"00", "240101000000Z"}};
  struct Case {
    const char* ca;
    KeySpec key;
    const char* otherCa;
    std::string md;
  } cases[] = {{"rsaCa", kRsa, "otherCa", "sha256"}, {"rsaCa", kRsa, "otherCa", "sha1"},
               {"sm2Ca", kSm2, "otherSm2Ca", "sm3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ca) + " " + c.md);
    crlSpec.md = c.md;
    // The CRL name joins the CA and the digest, for example "rsaCasha256", so each case writes its
    // own CRL.
    const Crl crl = parsed(makeCrl(pki(), std::string(c.ca) + c.md, c.ca, c.key, crlSpec));
    for (const char* tz : {"UTC", "Asia/Shanghai", "America/Los_Angeles"}) {
      inTimeZone(tz, [&] {
        // 1704067200 is 2024-01-01 00:00:00 UTC, and the next update is 604800 seconds (seven
        // days) later. Neither value may change with the time zone.
        EXPECT_EQ(crl.getLastUpdate(), 1704067200) << tz;
        EXPECT_EQ(crl.getNextUpdate(), 1704672000) << tz;
      });
    }
    std::vector<RevokedEntry> revoked;
    ASSERT_EQ(crl.getRevokedList(revoked), 0u);
    // openssl ca encodes the entries sorted by serial number; they are reported in that order.
    ASSERT_EQ(revoked.size(), 3u);
    // Serial 00 is shown as "0". For 240102030405Z, one day plus 3:04:05 after the last update
    // gives 1704067200 + 86400 + 11045 = 1704164645. 231231235959Z is one second before
    // 1704067200.
    EXPECT_EQ(revoked[0].serialNumber, u"0");
    EXPECT_EQ(revoked[0].revocationDate, 1704067200);
    EXPECT_EQ(revoked[1].serialNumber, u"A1");  // encoded 00 A1
    EXPECT_EQ(revoked[1].revocationDate, 1704164645);
    EXPECT_EQ(revoked[2].serialNumber, u"0123");  // encoded 01 23
    EXPECT_EQ(revoked[2].revocationDate, 1704067199);
    DistinguishedName issuer, caSubject;
    ASSERT_EQ(crl.getIssuer(issuer), 0u);
    ASSERT_EQ(cert(c.ca).getSubject(caSubject), 0u);
    EXPECT_TRUE(issuer.equals(caSubject));
    EXPECT_EQ(crl.verifyBy(cert(c.ca)), 0u);
    // Checked against a different CA's certificate, the CRL returns 0xFFFFFFFF; against an empty
    // certificate, 0x000F0006.
    EXPECT_EQ(crl.verifyBy(cert(c.otherCa)), 0xFFFFFFFFu);
    EXPECT_EQ(crl.verifyBy(Cert()), 0x000F0006u);
  }
}

TEST_F(CrlTest, InfoObject) {
  CrlSpec crlSpec;
  const std::string emptyDer = makeCrl(pki(), "empty", "rsaCa", kRsa, crlSpec);
  crlSpec.revoked = {{"A1", "240102030405Z"}};
  const std::string oneDer = makeCrl(pki(), "one", "rsaCa", kRsa, crlSpec);
  const Crl empty = parsed(emptyDer);
  const Crl one = parsed(oneDer);
  DistinguishedName issuer;
  ASSERT_EQ(one.getIssuer(issuer), 0u);
  const std::string head = R"({"lastUpdate":1704067200,"nextUpdate":1704672000,"issuer":)" +
                           jsonOf([&](JsonWriter& w) { writeDn(w, issuer); });
  // The third argument adds "revokedInfoList" and the fourth adds "b64" before it. With both
  // false, only the times and the issuer remain.
  EXPECT_EQ(jsonOf([&](JsonWriter& w) { writeCrlInfo(w, empty, true, false); }), head + R"(,"revokedInfoList":[]})");
  EXPECT_EQ(jsonOf([&](JsonWriter& w) { writeCrlInfo(w, one, false, false); }), head + "}");
  EXPECT_EQ(jsonOf([&](JsonWriter& w) { writeCrlInfo(w, one, true, true); }),
            head + R"(,"b64":")" + b64Encode(oneDer.data(), oneDer.size()) +
                R"(","revokedInfoList":[{"serialnumber":"A1","rebocationDate":1704164645}]})");
}

TEST_F(CrlTest, BadInputAndUnsupportedSignatures) {
  CrlSpec crlSpec;
  const std::string good = makeCrl(pki(), "bad-base", "rsaCa", kRsa, crlSpec);
  // A short SEQUENCE, truncations, a certificate and 0xFF filler all fail with 0x000F0001 and
  // leave the object empty.
  for (const std::string& bytes : {std::string(), std::string("\x30\x03\x02\x01\x01", 5), good.substr(0, good.size() - 1),
                                   good.substr(0, 40), pki().der("rsaCa"), std::string(300, '\xFF')}) {
    Crl crl;
    EXPECT_EQ(crl.init(BinData(bytes)), 0x000F0001u) << bytes.size();
    EXPECT_TRUE(crl.empty());
  }
  const Crl none;
  std::string b64;
  std::vector<RevokedEntry> revoked;
  DistinguishedName dn;
  // On an empty CRL, each getter with an output returns 0x000F0002, and both time getters return
  // -1.
  EXPECT_EQ(none.getB64(b64), 0x000F0002u);
  EXPECT_EQ(none.getIssuer(dn), 0x000F0002u);
  EXPECT_EQ(none.getRevokedList(revoked), 0x000F0002u);
  EXPECT_EQ(none.getLastUpdate(), -1);
  EXPECT_EQ(none.getNextUpdate(), -1);
  EXPECT_EQ(none.verifyBy(cert("rsaCa")), 0x000F0002u);

  crlSpec.md = "sha512";
  const Crl sha512 = parsed(makeCrl(pki(), "sha512", "rsaCa", kRsa, crlSpec));
  // The SHA-512 CRL parses, but verifyBy returns 0x000F0005 for it.
  EXPECT_EQ(sha512.verifyBy(cert("rsaCa")), 0x000F0005u);
}

}  // namespace sigvale::test
