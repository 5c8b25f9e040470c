/*
 * Installs the PKI fixture's leaf certificates into the current user's system certificate stores
 * and gives the tests thin wrappers over legacy::handleReq. SetUpTestSuite runs the base suite
 * setup first, because each install then reads a leaf's DER from pki(). Where a container is
 * named, it also records which provider container holds that leaf's key. The call helpers pass
 * parameters as UTF-16 and check the dispatch status with non-fatal gtest expectations. They
 * return the answer as text, as a parsed JSON object or as its result string, so a failing route
 * still lets the test go on.
 */
#include "tests/legacy_crypto/CryptoRoutesFixture.h"

#include <stdexcept>

#include "legacy/dispatch/HandleReq.h"
#include "platform/certstore/CertStore.h"
#include "platform/crypto/CryptoApi.h"
#include "platform/text/Utf.h"

namespace sigvale::test {

using namespace sigvale::platform;

namespace {

// Throws on any failure to open the store or add the certificate, so a broken setup stops the
// suite. An existing copy of the certificate is replaced. An empty container leaves the
// certificate with no key-provider property.
void install(const std::u16string& store, const std::string& der, const std::u16string& container,
             const std::u16string& provider, DWORD provType) {
  HCERTSTORE s = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, store.c_str());
  PCCERT_CONTEXT ctx = nullptr;
  if (s == nullptr || !CertAddEncodedCertificateToStore(s, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                                        DWORD(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, &ctx))
    throw std::runtime_error("cannot add a certificate to a store");
  if (!container.empty()) {
    // The copies give the mutable buffers that CRYPT_KEY_PROV_INFO's non-const string pointers
    // need.
    std::u16string c = container, p = provider;
    CRYPT_KEY_PROV_INFO info{c.data(), p.data(), provType, 0, 0, nullptr, AT_KEYEXCHANGE};
    if (!CertSetCertificateContextProperty(ctx, CERT_KEY_PROV_INFO_PROP_ID, 0, &info))
      throw std::runtime_error("cannot set the key place");
  }
  CertFreeCertificateContext(ctx);
  CertCloseStore(s, 0);
}

}  // namespace

void CryptoRoutesTest::SetUpTestSuite() {
  LegacyPkiTest::SetUpTestSuite();
  install(u"My", pki().der("rsa"), u"rsa", kLegacyRsaProv, kLegacyRsaProvType);
  install(u"My", pki().der("sm2"), u"sm2", kLegacySm2Prov, kLegacySm2ProvType);
  install(u"Other", pki().der("rsa2"), u"rsa2", kLegacyRsaProv, kLegacyRsaProvType);
  install(u"My", pki().der("sm2b"), u"", u"", 0);
}

std::string CryptoRoutesTest::callText(const std::u16string& route, const std::string& params) {
  const legacy::ReqOutcome r = legacy::handleReq(route, text::toU16(params));
  EXPECT_EQ(r.status, legacy::ReqStatus::Answered) << text::toU8(route) << " " << params;
  return text::toU8(r.answer);
}

rapidjson::Document CryptoRoutesTest::call(const std::u16string& route, const std::string& params) {
  rapidjson::Document d;
  const std::string answer = callText(route, params);
  d.Parse(answer.c_str());
  // Resetting to an empty object lets the callers' HasMember checks run, instead of failing on a
  // non-object.
  if (d.HasParseError() || !d.IsObject()) {
    ADD_FAILURE() << "not an answer object: " << answer;
    d.SetObject();
  }
  return d;
}

std::string CryptoRoutesTest::result(const rapidjson::Document& d) {
  EXPECT_TRUE(d.HasMember("retCode") && d["retCode"].GetUint() == 0)
      << (d.HasMember("retMsg") ? d["retMsg"].GetString() : "");
  return d.HasMember("result") ? d["result"].GetString() : "";
}

bool CryptoRoutesTest::refused(const std::u16string& route, const std::string& params) {
  return legacy::handleReq(route, text::toU16(params)).status == legacy::ReqStatus::BadRequest;
}

std::string CryptoRoutesTest::certB64(const std::string& leaf) { return b64(pki().der(leaf)); }

}  // namespace sigvale::test
