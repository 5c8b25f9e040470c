// "/Enc/enc" and "/Dec/dec": envelopes and public-key ciphertexts made by the routes opened by
// OpenSSL and by the routes, OpenSSL-made envelopes opened by the routes, the key found across stores.
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "tests/legacy_crypto/CryptoRoutesFixture.h"
#include "tests/support/Shell.h"

namespace sigvale::test {
namespace {

class EncDecRoutesTest : public CryptoRoutesTest {
 protected:
  static rapidjson::Document enc(const std::string& certB64Text, uint32_t symm, bool p7, const std::string& text,
                                 uint32_t outType = kTextB64, const std::string& outParam = "") {
    return call(u"/Enc/enc", R"({"certArr":[")" + certB64Text + R"("],"symmAlg":)" + std::to_string(symm) +
                                 R"(,"bEncP7":)" + (p7 ? "true" : "false") + R"(,"inType":524289,"inParam":")" + text +
                                 R"(","outType":)" + std::to_string(outType) + R"(,"outParam":")" + outParam + R"("})");
  }
  static rapidjson::Document dec(const std::string& stores, const std::string& id, bool p7, uint32_t inType,
                                 const std::string& in, uint32_t outType = kTextUtf8,
                                 const std::string& outParam = "") {
    return call(u"/Dec/dec", R"({"certStore":)" + stores + R"(,"certIDArr":[")" + id + R"("],"bIsP7":)" +
                                 (p7 ? "true" : "false") + R"(,"inType":)" + std::to_string(inType) +
                                 R"(,"inParam":")" + in + R"(","outType":)" + std::to_string(outType) +
                                 R"(,"outParam":")" + outParam + R"("})");
  }
  // OpenSSL's decryption of a public-key ciphertext with the leaf's private key file.
  static std::string opensslDecrypt(const std::string& leaf, const std::string& cipher) {
    FILE* f = fopen(pki().key(leaf).c_str(), "r");
    EVP_PKEY* priv = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    fclose(f);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(priv, nullptr);
    std::string plain(cipher.size(), '\0');
    size_t n = plain.size();
    const bool ok = EVP_PKEY_decrypt_init(ctx) == 1 &&
                    EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(plain.data()), &n,
                                     reinterpret_cast<const unsigned char*>(cipher.data()), cipher.size()) == 1;
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(priv);
    return ok ? plain.substr(0, n) : "";
  }
};

TEST_F(EncDecRoutesTest, RsaEnvelopeOpensWithOpenSslAndTheRouteAcrossStores) {
  const std::string text = "enveloped through the route";
  const std::string env = result(enc(certB64("rsa"), 69, true, text));
  const std::string path = pki().path("route-env.p7");
  writeFile(path, unb64(env));
  const ShellResult r = runShell("openssl cms -decrypt -binary -inform DER -in " + shellQuote(path) + " -recip " +
                                 shellQuote(pki().pem("rsa")) + " -inkey " + shellQuote(pki().key("rsa")));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, text);
  // "Other" holds another RSA key; the search goes on to "My".
  EXPECT_EQ(result(dec(R"(["Other","My"])", "", true, kTextB64, env)), text);
  EXPECT_EQ(dec(R"(["Other"])", "", true, kTextB64, env)["retCode"].GetUint(), 0xFF000003u);
  // No store to search is a failure, not an empty plaintext.
  EXPECT_EQ(dec("[]", "", true, kTextB64, env)["retCode"].GetUint(), 0xFF000003u);
}

TEST_F(EncDecRoutesTest, OpenSslEnvelopeOpensThroughTheRoute) {
  const std::string text = "enveloped by the openssl command";
  const std::string in = pki().path("ossl-env-in.txt"), out = pki().path("ossl-env.p7");
  writeFile(in, text);
  mustRun("openssl cms -encrypt -binary -des3 -outform DER -in " + shellQuote(in) + " -out " + shellQuote(out) + " " +
          shellQuote(pki().pem("rsa2")) + " " + shellQuote(pki().pem("rsa")));
  // From the file itself, to a file: no "result" for a file output.
  const std::string plainPath = pki().path("ossl-env-plain.txt");
  const rapidjson::Document d = dec(R"(["My"])", "", true, kFileRaw, out, kFileRaw, plainPath);
  EXPECT_EQ(d["retCode"].GetUint(), 0u);
  EXPECT_FALSE(d.HasMember("result"));
  EXPECT_EQ(readFile(plainPath), text);
}

TEST_F(EncDecRoutesTest, Sm2EnvelopesRoundTrip) {
  const std::string text = "SM2 envelope";
  for (uint32_t symm : {65u, 66u, 67u, 68u, 69u, 70u}) {
    SCOPED_TRACE(symm);
    const std::string env = result(enc(certB64("sm2"), symm, true, text));
    EXPECT_EQ(result(dec(R"(["Other","My"])", "", true, kTextB64, env)), text);
  }
}

TEST_F(EncDecRoutesTest, PlainPublicKeyCiphertexts) {
  const std::string text = "plain public-key ciphertext";
  for (const std::string leaf : {"rsa", "sm2"}) {
    SCOPED_TRACE(leaf);
    const std::string cipher = result(enc(certB64(leaf), 0, false, text));
    // RSA PKCS#1 v1.5 big-endian, or the DER SM2Cipher: what OpenSSL reads.
    EXPECT_EQ(opensslDecrypt(leaf, unb64(cipher)), text);
    EXPECT_EQ(result(dec(R"(["My"])", certId(leaf), false, kTextB64, cipher)), text);
  }
  // To a file: the answer carries no result; the file holds the Base64 text.
  const std::string path = pki().path("plain-enc.b64");
  const rapidjson::Document d = enc(certB64("rsa"), 0, false, text, kFileB64, path);
  EXPECT_EQ(d["retCode"].GetUint(), 0u);
  EXPECT_FALSE(d.HasMember("result"));
  EXPECT_EQ(result(dec(R"(["My"])", certId("rsa"), false, kFileB64, path)), text);
}

}  // namespace
}  // namespace sigvale::test
