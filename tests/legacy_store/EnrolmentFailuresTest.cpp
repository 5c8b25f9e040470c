// What the key generation and installation routes answer when they cannot do their work, and the
// cases at their edges: other modes and algorithms, messages that carry no usable certificate
// and chains without a key of ours.
#include <gtest/gtest.h>

#include "legacy/store/StoreAccess.h"
#include "platform/text/Utf.h"
#include "tests/legacy_pki/LegacyPkiFixture.h"
#include "tests/legacy_store/LegacyRouteClient.h"
#include "tests/support/Shell.h"

namespace sigvale::test {
namespace {

class EnrolmentFailuresTest : public LegacyPkiTest {
 protected:
  static std::string genCsr(uint32_t mode, const std::string& container, uint32_t keyAlg,
                            const std::string& subject = "Failure Case") {
    return rawLegacy("/Csr/genCsr", R"({"mode":)" + std::to_string(mode) + R"(,"subject":")" + subject +
                                        R"(","provName":")" + text::toU8(kLegacySm2Prov) + R"(","provType":)" +
                                        std::to_string(kLegacySm2ProvType) + R"(,"containerName":")" + container +
                                        R"(","keySpec":1,"keyAlg":)" + std::to_string(keyAlg) +
                                        R"(,"hashAlg":33,"opation":0})");
  }
  static std::string installSign(const std::string& p7) {
    return rawLegacy("/InstallSignCert/installSignCert",
                     R"({"certStoreName":"FailMy","caCertStoreName":"Ca","b64SignCertP7":")" + b64(p7) + "\"}");
  }
  // openssl <command> writing DER; recipients may follow the options.
  static std::string p7Of(const std::string& command, const std::string& args) {
    const std::string out = pki().path("fail.p7");
    mustRun("openssl " + command + " -outform DER -out " + shellQuote(out) + " " + args);
    return readFile(out);
  }
  static bool inStore(const std::u16string& store, const std::string& name) {
    legacy::StoreCertInfo r;
    return legacy::findCert({store}, cert(name), r);
  }
};

TEST_F(EnrolmentFailuresTest, GenCsrAnswersItsCodes) {
  const std::string err = R"(,"retMsg":"error in genCSR"})";
  EXPECT_EQ(genCsr(3, "", 17), R"({"retCode":4278190081)" + err);  // mode
  EXPECT_EQ(genCsr(1, "", 3), R"({"retCode":4278190083)" + err);   // key algorithm
  EXPECT_EQ(genCsr(2, "no-such-container", 17), R"({"retCode":4278190084)" + err);

  // Mode 2 takes the container's key as it is; a name outside GB2312 is kept as written.
  const std::string raw = genCsr(2, "sm2", 17, "Zhang \xe5\xbc\xa0\xe4\xb8\x89 \xf0\x9f\x94\x91");
  rapidjson::Document d;
  d.Parse(raw.c_str());
  ASSERT_EQ(retCode(d), 0u) << raw;
  EXPECT_EQ(raw.rfind(R"({"retCode":0,"retMsg":"Success","csrInfo":{"subject":{"dn":)", 0), 0u);
  EXPECT_EQ(member(d["csrInfo"]["subject"]["names"][0], "CN"), "Zhang \xe5\xbc\xa0\xe4\xb8\x89 \xf0\x9f\x94\x91");
  const std::string csr = pki().path("mode2.csr");
  writeFile(csr, unb64(member(d["csrInfo"], "b64")));
  const std::string pub = mustRun("openssl req -inform DER -in " + shellQuote(csr) + " -noout -pubkey");
  EXPECT_EQ(pub, mustRun("openssl x509 -in " + shellQuote(pki().pem("sm2")) + " -noout -pubkey"));
}

TEST_F(EnrolmentFailuresTest, InstallSignCertAnswersItsCodes) {
  const std::string err = R"(,"retMsg":"error in install sign cert"})";
  EXPECT_EQ(installSign("not a message"), R"({"retCode":4278190081)" + err);
  // A signedData without certificates, and one that is no signedData.
  const std::string data = pki().path("fail.data");
  writeFile(data, "content");
  EXPECT_EQ(installSign(p7Of("cms -sign", "-nocerts -binary -in " + shellQuote(data) + " -signer " +
                             shellQuote(pki().pem("rsa")) + " -inkey " + shellQuote(pki().key("rsa")))),
            R"({"retCode":4278190082)" + err);
  EXPECT_EQ(installSign(p7Of("cms -encrypt", "-binary -in " + shellQuote(data) + " " + shellQuote(pki().pem("rsa")))),
            R"({"retCode":4278190083)" + err);

  // No certificate of the chain belongs to a key pair made here: nothing goes to the user's
  // store; the self-signed authority becomes a trust anchor, the other certificate goes to "Ca".
  EXPECT_EQ(installSign(p7Of("crl2pkcs7", "-nocrl -certfile " + shellQuote(pki().pem("rsa2")) + " -certfile " +
                             shellQuote(pki().pem("rsaca")))),
            R"({"retCode":4294967295)" + err);
  EXPECT_TRUE(inStore(u"Root", "rsaca"));
  EXPECT_TRUE(inStore(u"Ca", "rsa2"));
  EXPECT_FALSE(inStore(u"Root", "rsa2"));
  EXPECT_FALSE(inStore(u"FailMy", "rsa2"));
}

}  // namespace
}  // namespace sigvale::test
