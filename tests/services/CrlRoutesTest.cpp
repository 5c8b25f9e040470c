// "/crl/parseCrl" and "/crl/verifyCrl" over CRLs made by `openssl ca -gencrl`.
#include <fmt/format.h>

#include "tests/services/ServiceFixture.h"
#include "tests/support/OpenSslCrl.h"

namespace sigvale::test {
namespace {

class CrlRoutes : public ServiceFixture {
 protected:
  // In fmt::format, {{ and }} are literal JSON braces, while {} takes the Base64 text. The values
  // are inserted unescaped, which works because Base64 has no quote or backslash.
  rapidjson::Document verify(const std::string& crl, const std::string& ca) {
    return call("/crl/verifyCrl", fmt::format(R"({{"b64Crl":"{}","b64CaCert":"{}"}})", crl, ca));
  }
};

TEST_F(CrlRoutes, ParseAndVerify) {
  CrlSpec spec;
  spec.revoked = {{"A1", "240102030405Z"}};
  const std::string rsaCrl = b64(makeCrl(pki(), "rsa", "rsaCa", {"rsa", 2048, "sha256"}, spec));
  const std::string sm2Crl = b64(makeCrl(pki(), "sm2", "sm2Ca", {"sm2", 0, ""}, spec));

  const auto parsed = call("/crl/parseCrl", fmt::format(R"({{"b64Crl":"{}"}})", rsaCrl));
  ASSERT_EQ(retCode(parsed), 0u);
  const auto& info = parsed["crlInfo"];
  EXPECT_EQ(info["lastUpdate"].GetUint(), 1704067200u);
  EXPECT_EQ(info["nextUpdate"].GetUint(), 1704672000u);
  EXPECT_TRUE(info["issuer"].IsObject());
  // The answer carries back the exact Base64 it was given.
  EXPECT_EQ(info["b64"].GetString(), rsaCrl);
  ASSERT_EQ(info["revokedInfoList"].Size(), 1u);
  EXPECT_EQ(info["revokedInfoList"][0]["serialnumber"].GetString(), std::string("A1"));
  EXPECT_EQ(info["revokedInfoList"][0]["rebocationDate"].GetUint(), 1704164645u);
  EXPECT_EQ(retCode(call("/crl/parseCrl", fmt::format(R"({{"b64Crl":"{}"}})", b64("not a CRL")))), 0x000F0001u);

  const struct {
    const char* label;
    const std::string* crl;
    const char* ca;
    bool valid;
  } rows[] = {{"RSA", &rsaCrl, "rsaCa", true},
              {"RSA, other key of the same name", &rsaCrl, "otherCa", false},
              {"SM2", &sm2Crl, "sm2Ca", true}};
  // Verifying against the wrong key is not an error of the route: it answers with code 0 and
  // reports the failure in verifyResult and lastError.
  for (const auto& r : rows) {
    const auto a = verify(*r.crl, certB64(r.ca));
    EXPECT_EQ(retCode(a), 0u) << r.label;
    EXPECT_EQ(a["verifyResult"].GetBool(), r.valid) << r.label;
    EXPECT_EQ(a["lastError"].GetUint(), r.valid ? 0u : 0xFFFFFFFFu) << r.label;
  }
  EXPECT_EQ(retCode(verify(rsaCrl, "")), 0xFFFFFFFFu);  // the certificate init's own code
  // A CA certificate that parses does not rescue a bad CRL, which gets the same code as in
  // parseCrl.
  EXPECT_EQ(retCode(verify(b64("not a CRL"), certB64("rsaCa"))), 0x000F0001u);
}

}  // namespace
}  // namespace sigvale::test
