// "/Hash/hash" against OpenSSL's digests and "/Pkcs7/parsePkcs7" on signed, enveloped and foreign
// messages.
#include <openssl/evp.h>

#include "tests/legacy_crypto/CryptoRoutesFixture.h"
#include "tests/support/Shell.h"

namespace sigvale::test {
namespace {

class HashParseRoutesTest : public CryptoRoutesTest {
 protected:
  // 131073 is kTextB64 (0x20001) written in decimal, so the message always goes in as Base64 text.
  // The three flags choose which of certs, content and b64 appear in pkcs7Info.
  static rapidjson::Document parse(const std::string& messageB64, bool certs, bool content, bool wantB64) {
    auto flag = [](bool b) { return b ? "true" : "false"; };
    return call(u"/Pkcs7/parsePkcs7", R"({"inType":131073,"inParam":")" + messageB64 + R"(","certs":)" + flag(certs) +
                                          R"(,"content":)" + flag(content) + R"(,"b64":)" + flag(wantB64) + "}");
  }
  // An attached signedData made by the openssl command over content, with or without certificates.
  static std::string opensslSigned(const std::string& content, bool withCerts) {
    // The paths are fixed under pki(), so each call overwrites the previous input and message.
    const std::string in = pki().path("parse-in.bin"), out = pki().path("parse-out.p7");
    writeFile(in, content);
    // -nodetach keeps the content inside the signedData. -nocerts leaves out the certificates
    // field entirely, which is how the hasCerts-false case is produced.
    mustRun("openssl cms -sign -binary -nodetach -md sha1 -outform DER" + std::string(withCerts ? "" : " -nocerts") +
            " -signer " + shellQuote(pki().pem("rsa")) + " -inkey " + shellQuote(pki().key("rsa")) + " -in " +
            shellQuote(in) + " -out " + shellQuote(out));
    return b64(readFile(out));
  }
};

TEST_F(HashParseRoutesTest, DigestsMatchOpenSsl) {
  const std::string text = "abc";
  const struct {
    uint32_t code;
    const EVP_MD* md;
  } cases[] = {{33, EVP_sm3()}, {49, EVP_sha1()}, {50, EVP_sha256()}, {51, EVP_md5()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    ASSERT_EQ(EVP_Digest(text.data(), text.size(), md, &n, c.md, nullptr), 1);
    const rapidjson::Document d =
        call(u"/Hash/hash", R"({"hash":)" + std::to_string(c.code) +
                                R"(,"inType":524289,"inParam":"abc","outType":131073,"outParam":""})");
    ASSERT_EQ(d["retCode"].GetUint(), 0u);
    EXPECT_EQ(std::string(d["result"].GetString()), b64(std::string(reinterpret_cast<char*>(md), n)));
  }
  // The SM3 test vector of GB/T 32905 for "abc".
  const rapidjson::Document sm3 =
      call(u"/Hash/hash", R"({"hash":33,"inType":524289,"inParam":"abc","outType":131073,"outParam":""})");
  // This fixed value checks SM3 against a published vector, independently of OpenSSL's SM3.
  EXPECT_EQ(std::string(sm3["result"].GetString()), "Zsfw9GLu7dnR8tRr3BDk4kFnxIdc8veiKX2gK49LqOA=");
  // A large file digests like the same bytes given as text.
  const std::string big(1 << 20, 'z');
  const std::string path = pki().path("big.bin");
  writeFile(path, big);
  const rapidjson::Document f =
      call(u"/Hash/hash", R"({"hash":50,"inType":65538,"inParam":")" + path + R"(","outType":131073,"outParam":""})");
  const rapidjson::Document t = call(
      u"/Hash/hash", R"({"hash":50,"inType":131073,"inParam":")" + b64(big) + R"(","outType":131073,"outParam":""})");
  EXPECT_EQ(std::string(f["result"].GetString()), std::string(t["result"].GetString()));
}

TEST_F(HashParseRoutesTest, SignedMessageParts) {
  // The length 24 keeps the embedded zero: 13 bytes of "shown content", one zero byte and 10 bytes
  // of "after zero". The expected content is only the 13 bytes before the zero.
  const std::string message = opensslSigned(std::string("shown content\0after zero", 24), true);
  const rapidjson::Document all = parse(message, true, true, true);
  ASSERT_EQ(all["retCode"].GetUint(), 0u);
  const rapidjson::Value& info = all["pkcs7Info"];
  EXPECT_TRUE(info["isSigned"].GetBool());
  EXPECT_FALSE(info["isEnvelop"].GetBool());
  EXPECT_TRUE(info["hasCerts"].GetBool());
  EXPECT_TRUE(info["hasContent"].GetBool());
  ASSERT_EQ(info["certs"].Size(), 1u);
  EXPECT_EQ(std::string(info["certs"][0].GetString()), certB64("rsa"));
  EXPECT_EQ(std::string(info["content"].GetString()), "shown content");
  // The b64 member echoes the input message exactly as it was sent.
  EXPECT_EQ(std::string(info["b64"].GetString()), message);
  // Members follow the request's wishes.
  const rapidjson::Document none = parse(message, false, false, false);
  EXPECT_FALSE(none["pkcs7Info"].HasMember("certs"));
  EXPECT_FALSE(none["pkcs7Info"].HasMember("content"));
  EXPECT_FALSE(none["pkcs7Info"].HasMember("b64"));
  // Without a certificates field and with content that is not UTF-8.
  const rapidjson::Document bare = parse(opensslSigned(std::string("\xff\xfe\x80", 3), false), true, true, false);
  EXPECT_FALSE(bare["pkcs7Info"]["hasCerts"].GetBool());
  EXPECT_FALSE(bare["pkcs7Info"].HasMember("certs"));
  EXPECT_EQ(std::string(bare["pkcs7Info"]["content"].GetString()), "[ maybe bin content ]");
}

TEST_F(HashParseRoutesTest, EnvelopesAndForeignBytes) {
  const rapidjson::Document env = call(u"/Enc/enc", R"({"certArr":[")" + certB64("sm2") +
                                                        R"("],"symmAlg":65,"bEncP7":true,"inType":524289,)"
                                                        R"("inParam":"x","outType":131073,"outParam":""})");
  // The envelope comes from the route itself with the sm2 leaf and symmAlg 65, as in the
  // round-trip tests.
  const rapidjson::Document d = parse(env["result"].GetString(), true, true, false);
  ASSERT_EQ(d["retCode"].GetUint(), 0u);
  EXPECT_FALSE(d["pkcs7Info"]["isSigned"].GetBool());
  EXPECT_TRUE(d["pkcs7Info"]["isEnvelop"].GetBool());
  // For this envelope hasCerts is true while the certs array is empty, and hasContent is false, so
  // content is absent even though it was requested.
  EXPECT_TRUE(d["pkcs7Info"]["hasCerts"].GetBool());
  EXPECT_FALSE(d["pkcs7Info"]["hasContent"].GetBool());
  EXPECT_EQ(d["pkcs7Info"]["certs"].Size(), 0u);
  EXPECT_FALSE(d["pkcs7Info"].HasMember("content"));
  // A certificate is DER but no ContentInfo; trailing bytes after a message are refused too.
  for (const std::string& bytes : {pki().der("rsa"), unb64(env["result"].GetString()) + "x", std::string()}) {
    EXPECT_EQ(callText(u"/Pkcs7/parsePkcs7",
                       R"({"inType":131073,"inParam":")" + b64(bytes) + R"(","certs":true,"content":true,"b64":true})"),
              R"({"retCode":4278190081,"retMsg":"error in parse pkcs7 / parse in"})");
  }
}

}  // namespace
}  // namespace sigvale::test
