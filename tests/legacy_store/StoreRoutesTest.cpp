// The store routes: listing a store, describing and deleting certificates, listing providers, and
// the requests every route of this family refuses.
#include <gtest/gtest.h>

#include <tuple>

#include "legacy/store/StoreAccess.h"
#include "platform/text/Utf.h"
#include "tests/legacy_pki/LegacyPkiFixture.h"
#include "tests/legacy_store/LegacyRouteClient.h"

namespace sigvale::test {
namespace {

using legacy::KeyPlace;
using legacy::ReqStatus;

// Fixture for the store routes; its helpers build the RSA key place and query listCerts.
class StoreRoutesTest : public LegacyPkiTest {
 protected:
  // The RSA test certificate is stored with the legacy RSA provider, container "rsa" and key spec
  // 1; the listing test expects these fields back for that entry.
  static KeyPlace rsaKey() { return KeyPlace{kLegacyRsaProv, kLegacyRsaProvType, u"rsa", 1}; }
  static std::string id(const std::string& name) { return cert(name).getCertId(); }
  static std::string certB64(const std::string& name) { return b64(pki().der(name)); }
  // Gives 0 once a certificate is deleted from the store and 1 while it remains; DER is not
  // requested.
  static int countIn(const std::string& store, const std::string& certId) {
    const auto d = callLegacy("/CertStore/listCerts", R"({"certStoreName":")" + store + R"(","needB64":false})");
    int n = 0;
    // Adding the comparison counts every matching entry, so a duplicate in the store would show as
    // 2.
    for (const auto& c : d["certArr"].GetArray()) n += member(c, "certID") == certId;
    return n;
  }
};

TEST_F(StoreRoutesTest, ListsAStoreWithKeyPlacesAndOptionalDer) {
  ASSERT_TRUE(legacy::addCertWithKey(u"ListT", cert("rsa"), rsaKey()));
  // p256 is added without a key, so its key-place fields must come back as empty strings and
  // zeros.
  ASSERT_TRUE(legacy::addCertKeepExisting(u"ListT", cert("p256")));
  for (const bool needB64 : {true, false}) {
    const std::string raw = rawLegacy("/CertStore/listCerts",
                                      std::string(R"({"certStoreName":"ListT","needB64":)") + (needB64 ? "true}" : "false}"));
    // rfind(prefix, 0) == 0 checks that the raw text starts with this prefix, fixing member order
    // and spacing, which the parsed checks below cannot see.
    EXPECT_EQ(raw.rfind(R"({"retCode":0,"retMsg":"Success","certArr":[)", 0), 0u) << raw;
    rapidjson::Document d;
    d.Parse(raw.c_str());
    ASSERT_EQ(d["certArr"].Size(), 2u);
    for (const auto& c : d["certArr"].GetArray()) {
      const bool isRsa = member(c, "certID") == id("rsa");
      // b64 is present exactly when needB64 is true and then decodes to that certificate's DER.
      EXPECT_EQ(c.HasMember("b64"), needB64);
      if (needB64) {
        EXPECT_EQ(unb64(member(c, "b64")), pki().der(isRsa ? "rsa" : "p256"));
      }
      EXPECT_EQ(member(c, "certStoreName"), "ListT");
      EXPECT_EQ(member(c, "keyStoreName"), isRsa ? text::toU8(kLegacyRsaProv) : "");
      EXPECT_EQ(c["keyStoreType"].GetUint(), isRsa ? kLegacyRsaProvType : 0u);
      EXPECT_EQ(member(c, "certContainerName"), isRsa ? "rsa" : "");
      EXPECT_EQ(c["certKeySpec"].GetUint(), isRsa ? 1u : 0u);
    }
  }
  // An unknown store is not an error: the answer is Success with an empty array, compared byte for
  // byte.
  EXPECT_EQ(rawLegacy("/CertStore/listCerts", R"({"certStoreName":"NoSuchStore","needB64":true})"),
            R"({"retCode":0,"retMsg":"Success","certArr":[]})");
}

TEST_F(StoreRoutesTest, ParseCertDescribesWithTheKeyPlaceOfTheFirstStoreHoldingIt) {
  ASSERT_TRUE(legacy::addCertWithKey(u"ParseT", cert("rsa"), rsaKey()));
  const std::string in = certB64("rsa");
  // Nope comes first but lacks the certificate, so certInfo is filled from ParseT, the first
  // listed store that holds it, and has no b64.
  auto d = callLegacy("/Certificate/parseCert", R"({"certStoreNameArr":["Nope","ParseT"],"b64Cert":")" + in + "\"}");
  ASSERT_EQ(retCode(d), 0u);
  EXPECT_EQ(member(d["certInfo"], "certStoreName"), "ParseT");
  EXPECT_EQ(member(d["certInfo"], "certContainerName"), "rsa");
  EXPECT_EQ(member(d["certInfo"], "certID"), id("rsa"));
  EXPECT_FALSE(d["certInfo"].HasMember("b64"));

  // With no stores to search, the certificate is still described, with empty store and key fields.
  const std::string raw = rawLegacy("/Certificate/parseCert", R"({"certStoreNameArr":[],"b64Cert":")" + in + "\"}");
  // The prefix fixes that certInfo is written first, starting with ver and SN, before retCode.
  EXPECT_EQ(raw.rfind(R"({"certInfo":{"ver":2,"SN":"A1B2")", 0), 0u) << raw;
  d.Parse(raw.c_str());
  EXPECT_EQ(member(d["certInfo"], "certStoreName"), "");
  EXPECT_EQ(member(d["certInfo"], "keyStoreName"), "");
  EXPECT_EQ(member(d["certInfo"], "certID"), id("rsa"));
  EXPECT_EQ(retCode(d), 0u);

  // A b64Cert that is not a certificate gets the parse-cert error answer, not a refusal.
  EXPECT_EQ(rawLegacy("/Certificate/parseCert", R"({"certStoreNameArr":["ParseT"],"b64Cert":"bm90IGEgY2VydA=="})"),
            R"({"retCode":4278190081,"retMsg":"error in parse cert"})");
}

TEST_F(StoreRoutesTest, DeleteTakesTheFirstListedStoreAndKeepsTheKey) {
  // The same certificate and key place go into two stores.
  for (const char16_t* s : {u"DelA", u"DelB"}) ASSERT_TRUE(legacy::addCertWithKey(s, cert("rsa"), rsaKey()));
  const std::string rsaId = id("rsa");
  // NoSuchStore is skipped, and the unknown ID "x" does not fail the request while rsaId is found.
  const std::string req = R"({"certStore":["NoSuchStore","DelA","DelB"],"certIDArr":[")" + rsaId + R"(","x"]})";
  // delete removes the certificate from DelA only, the first listed store holding it, as the
  // counts below show.
  EXPECT_EQ(rawLegacy("/Certificate/delete", req), R"({"retCode":0,"retMsg":"Success"})");
  EXPECT_EQ(countIn("DelA", rsaId), 0);
  EXPECT_EQ(countIn("DelB", rsaId), 1);
  // deleteCert takes the same request and now finds the certificate only in DelB.
  EXPECT_EQ(rawLegacy("/Certificate/deleteCert", req), R"({"retCode":0,"retMsg":"Success"})");
  EXPECT_EQ(countIn("DelB", rsaId), 0);
  for (const std::string& r : {std::string("/Certificate/delete"), std::string("/Certificate/deleteCert")}) {
    // With no listed store holding a requested ID, both routes answer the delete error; an empty
    // ID list gets the same answer.
    EXPECT_EQ(rawLegacy(r, req), R"({"retCode":4278190338,"retMsg":"error in delete"})");
    EXPECT_EQ(rawLegacy(r, R"({"certStore":["DelA"],"certIDArr":[]})"), R"({"retCode":4278190338,"retMsg":"error in delete"})");
  }
  // The key container outlives its certificate.
  EXPECT_NO_THROW(key("rsa"));
}

// Other installed providers may also be listed; only the two legacy providers and their types are
// required.
TEST_F(StoreRoutesTest, ListKeyStoreNamesTheInstalledProviders) {
  const std::string raw = rawLegacy("/KeyStore/listKeyStore", R"({"mode":0})");
  // The raw prefix fixes that keyStoreArr is written first and that each entry starts with name.
  EXPECT_EQ(raw.rfind(R"({"keyStoreArr":[{"name":)", 0), 0u) << raw;
  rapidjson::Document d;
  d.Parse(raw.c_str());
  ASSERT_EQ(retCode(d), 0u);
  bool sm2 = false;
  bool rsa = false;
  for (const auto& p : d["keyStoreArr"].GetArray()) {
    sm2 |= member(p, "name") == text::toU8(kLegacySm2Prov) && p["type"].GetUint() == kLegacySm2ProvType;
    rsa |= member(p, "name") == text::toU8(kLegacyRsaProv) && p["type"].GetUint() == kLegacyRsaProvType;
  }
  EXPECT_TRUE(sm2 && rsa) << raw;
}

// Empty, huge and ill-formed values get the documented answers.
TEST_F(StoreRoutesTest, OddValuesGetTheDocumentedAnswers) {
  // Each case is compared with an exact answer text; empty, non-Base64 and 100000-character values
  // all get an answer, not a refusal.
  const std::string emptyList = R"({"retCode":0,"retMsg":"Success","certArr":[]})";
  const std::string notCert = R"({"retCode":4278190081,"retMsg":"error in parse cert"})";
  const std::string notFound = R"({"retCode":4278190338,"retMsg":"error in delete"})";
  const std::string notP7 = R"({"retCode":4278190081,"retMsg":"error in install sign cert"})";
  const std::string huge(100000, 'x');
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"/CertStore/listCerts", R"({"certStoreName":"","needB64":true})", emptyList},
      {"/CertStore/listCerts", R"({"certStoreName":"My\\Certificates","needB64":true})", emptyList},
      {"/CertStore/listCerts", R"({"certStoreName":")" + huge + R"(","needB64":true})", emptyList},
      {"/Certificate/parseCert", R"({"certStoreNameArr":["My"],"b64Cert":""})", notCert},
      {"/Certificate/parseCert", R"({"certStoreNameArr":["My"],"b64Cert":"%%%%"})", notCert},
      {"/Certificate/parseCert", R"({"certStoreNameArr":[""],"b64Cert":")" + huge + "\"}", notCert},
      {"/Certificate/delete", R"({"certStore":[],"certIDArr":[")" + id("rsa") + "\"]}", notFound},
      {"/Certificate/delete", R"({"certStore":["My"],"certIDArr":[""]})", notFound},
      {"/InstallSignCert/installSignCert", R"({"certStoreName":"My","caCertStoreName":"","b64SignCertP7":""})", notP7},
      {"/InstallSignCert/installSignCert", R"({"certStoreName":"","caCertStoreName":"","b64SignCertP7":"@@@@"})", notP7},
  };
  // Only the first 80 characters of params are printed, so the huge cases do not flood the failure
  // message.
  for (const auto& [route, params, answer] : cases) EXPECT_EQ(rawLegacy(route, params), answer) << route << params.substr(0, 80);
}

// Missing fields and wrong JSON types are refused by the dispatch, never answered.
TEST_F(StoreRoutesTest, RefusesMalformedRequests) {
  // Missing fields, wrong JSON types, a negative or fractional mode and a non-object body; only
  // the status is checked, since refused requests give no answer to compare.
  const std::pair<const char*, const char*> cases[] = {
      {"/CertStore/listCerts", R"({"certStoreName":"My"})"},
      {"/CertStore/listCerts", R"({"certStoreName":1,"needB64":true})"},
      {"/CertStore/listCerts", R"({"certStoreName":"My","needB64":"true"})"},
      {"/Certificate/parseCert", R"({"certStoreNameArr":"My","b64Cert":""})"},
      {"/Certificate/parseCert", R"({"certStoreNameArr":["My",1],"b64Cert":""})"},
      {"/Certificate/deleteCert", R"({"certStore":["My"],"certIDArr":"ABC"})"},
      {"/Certificate/delete", R"({"certIDArr":["ABC"]})"},
      {"/KeyStore/listKeyStore", R"({"mode":-1})"},
      {"/KeyStore/listKeyStore", R"({"mode":1.0})"},
      {"/Csr/genCsr", R"({"mode":1,"subject":"a","provName":"p","provType":1,"containerName":"","keySpec":2,"keyAlg":17,"hashAlg":33})"},
      {"/InstallSignCert/installSignCert", R"({"certStoreName":"My","caCertStoreName":"Ca","b64SignCertP7":5})"},
      {"/InstallEncCert/installEncCert", R"({"certStoreName":"My","mode":"1","b64SignCert":"","b64UserSeal":"","b64EncUserCert":"","b64EncUserPrivateKey":"","symmAlg":69,"b64IV":""})"},
      {"/KeyStore/listKeyStore", "[]"},
  };
  // BadRequest separates these from the error answers above, which still come back as Answered.
  for (const auto& [route, params] : cases) EXPECT_EQ(legacyStatus(route, params), ReqStatus::BadRequest) << route << params;
}

}  // namespace
}  // namespace sigvale::test
