// Request building and subject parsing.
#include <openssl/x509.h>

#include "core/csp/CSPPrivateKey.h"
#include "core/pki/CsrBuilder.h"
#include "core/gateway/Base64.h"
#include "tests/csp/CspFixture.h"

namespace sigvale::test {
namespace {

// Renders each entry as longName=value in encoding order and adds !notUtf8 when the value is not a
// UTF8String. Expected strings without the suffix therefore also check the encoding. Names longer
// than the 64-byte buffer are cut short.
std::vector<std::string> entries(const X509_NAME* name) {
  std::vector<std::string> out;
  for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
    const X509_NAME_ENTRY* e = X509_NAME_get_entry(name, i);
    char key[64];
    OBJ_obj2txt(key, sizeof key, X509_NAME_ENTRY_get_object(e), 0);
    const ASN1_STRING* v = X509_NAME_ENTRY_get_data(e);
    out.push_back(std::string(key) + "=" +
                  std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(v)), ASN1_STRING_length(v)) +
                  (ASN1_STRING_type(v) == V_ASN1_UTF8STRING ? "" : "!notUtf8"));
  }
  return out;
}

// Entries come out in reverse text order, so CN, O, C becomes C, O, CN. Empty pieces are dropped
// and both SN and SERIALNUMBER give serialNumber. A value stops at a second "=", and surrounding
// spaces are trimmed.
TEST(ParseSubject, Cases) {
  struct Row {
    const char* text;
    std::vector<std::string> expected;  // in encoding order
  } rows[] = {
      {"CN=Alice, O=Acme, C=CN", {"countryName=CN", "organizationName=Acme", "commonName=Alice"}},
      {",,CN=Bob,,O=Org,", {"organizationName=Org", "commonName=Bob"}},
      {"SN=123, SERIALNUMBER=456", {"serialNumber=456", "serialNumber=123"}},
      {"CN=a=b", {"commonName=a"}},
      {"CN=Alice, Acme", {"commonName=Alice"}},                 // a piece without "=" is skipped
      {"CN=Alice, NOSUCHATTR=x", {"commonName=Alice"}},         // unknown attributes are skipped
      {"emailAddress=a@b.c,  L=Town  ", {"localityName=Town", "emailAddress=a@b.c"}},
  };
  for (const Row& r : rows) {
    // Each row gets a fresh name, which is freed after the check.
    X509_NAME* name = X509_NAME_new();
    parseSubject(r.text, name);
    EXPECT_EQ(entries(name), r.expected) << r.text;
    X509_NAME_free(name);
  }
}

class CsrTest : public CspFixture {};

TEST_F(CsrTest, RequestFieldsAndRefusals) {
  CSPPrivateKey rsa;
  ASSERT_EQ(rsa.genKey(kRsaProv, kRsaProvType, u"csr-rsa", 1, 0, true), 0u);
  Csr csr;
  // A subject with no "=" becomes the whole common name, as the entries check below shows.
  ASSERT_EQ(genCsr(u"Plain Name", &rsa, 0x31, csr), 0u);
  std::string b64;
  ASSERT_EQ(csr.getB64(b64), 0u);
  BinData der;
  ASSERT_TRUE(b64Decode(b64, der));
  const unsigned char* p = der.buf();
  X509_REQ* req = d2i_X509_REQ(nullptr, &p, der.len());
  ASSERT_NE(req, nullptr);
  EXPECT_EQ(entries(X509_REQ_get_subject_name(req)), std::vector<std::string>{"commonName=Plain Name"});  // UTF8String
  // The version field carries 1 (bytes 02 01 01 right after the two SEQUENCE headers).
  const std::string_view bytes = der.view();
  // Only the first 12 bytes are searched, which covers the two SEQUENCE headers and the version.
  EXPECT_NE(bytes.substr(0, 12).find(std::string("\x02\x01\x01", 3)), std::string_view::npos);
  const X509_ALGOR* alg = nullptr;
  X509_REQ_get0_signature(req, nullptr, &alg);
  EXPECT_EQ(OBJ_obj2nid(alg->algorithm), NID_sha1WithRSAEncryption);
  EVP_PKEY* pub = X509_REQ_get0_pubkey(req);
  // X509_REQ_verify returns 1 only when the request's signature checks against its own public key.
  EXPECT_EQ(X509_REQ_verify(req, pub), 1);
  X509_REQ_free(req);

  // Key and hash must come from the same family: RSA with 0x21 and SM2 with 0x32 get the same
  // refusal. A null key and an unloaded key each have their own code.
  EXPECT_EQ(genCsr(u"CN=x", &rsa, 0x21, csr), 0x0008000Cu);
  EXPECT_EQ(genCsr(u"CN=x", nullptr, 0x31, csr), 0x00080001u);
  CSPPrivateKey sm2;
  ASSERT_EQ(sm2.genKey(kSm2Prov, 1, u"csr-sm2", 17, 0, true), 0u);
  EXPECT_EQ(genCsr(u"CN=x", &sm2, 0x32, csr), 0x0008000Cu);
  EXPECT_EQ(genCsr(u"CN=x", &sm2, 0x21, csr), 0u);
  CSPPrivateKey empty;
  EXPECT_EQ(genCsr(u"CN=x", &empty, 0x21, csr), 0x00080002u);
}

TEST_F(CsrTest, RouteAnswersTheSubjectBothWays) {
  const auto a = call("/win/certStore/genCsr",
                      R"({"mode":1,"subject":"CN=Alice, O=Acme, C=CN","provName":"Sigvale SM2 Software Cryptographic Provider v1.0",)"
                      R"("provType":1,"containerName":"","keySpec":2,"keyAlg":17,"hashAlg":33,"opation":0})");
  ASSERT_EQ(retCode(a), 0u);
  // dn lists the entries in encoding order, and reDn lists them in the order they were written.
  EXPECT_STREQ(a["csrInfo"]["subject"]["dn"].GetString(), "C=CN, O=Acme, CN=Alice");
  EXPECT_STREQ(a["csrInfo"]["subject"]["reDn"].GetString(), "CN=Alice, O=Acme, C=CN");
}

}  // namespace
}  // namespace sigvale::test
