// "/Sign/sign" and "/Verify/verify" with keys in the software providers: plain signatures checked by
// OpenSSL, PKCS#7 messages checked by the openssl command and OpenSSL-made messages checked here.
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>

#include "tests/legacy_crypto/CryptoRoutesFixture.h"
#include "tests/support/Shell.h"

namespace sigvale::test {
namespace {

class SignVerifyRoutesTest : public CryptoRoutesTest {
 protected:
  // "/Sign/sign" of text with the leaf's key, Base64 out.
  static rapidjson::Document sign(const std::string& leaf, uint32_t hash, bool p7, const std::string& text,
                                  const std::string& flags = R"("bAttr":true,"bIncCtx":true,"bIncCert":true)") {
    // "Ca" is listed before "My", so the signer's certificate is looked up across both stores. The
    // default flags ask for attributes, content and certificate.
    return call(u"/Sign/sign", R"({"certStore":["Ca","My"],"certIDArr":[")" + certId(leaf) + R"("],"hash":)" +
                                   std::to_string(hash) + R"(,"bSignHash":false,"bSignP7":)" + (p7 ? "true" : "false") +
                                   "," + flags + R"(,"inType":524289,"inParam":")" + text +
                                   R"(","outType":131073,"outParam":""})");
  }
  // "/Verify/verify" with the Base64 signature and the plain text read when option has 0x2.
  static rapidjson::Document verify(bool p7, uint32_t hash, uint32_t option, const std::string& certB64Text,
                                    const std::string& sigB64, const std::string& text) {
    // The signature is always Base64 text (131073) and the plain input is always UTF-8 text
    // (524289). Only the option bits decide whether each one is read.
    return call(u"/Verify/verify", std::string(R"({"isHashSign":false,"isPkcs7":)") + (p7 ? "true" : "false") +
                                       R"(,"hash":)" + std::to_string(hash) + R"(,"verifyOption":)" +
                                       std::to_string(option) + R"(,"b64Cert":")" + certB64Text +
                                       R"(","signInType":131073,"signInParam":")" + sigB64 +
                                       R"(","plainInType":524289,"plainInParam":")" + text + R"("})");
  }
  // An answer without verifyResult, such as a failure answer, counts as not verified.
  static bool verified(const rapidjson::Document& d) {
    return d.HasMember("verifyResult") && d["verifyResult"].GetBool();
  }
  // OpenSSL's SM2 over SM3(Z || text) with the default identity, on an r || s signature.
  static bool opensslSm2Verifies(const std::string& rs, const std::string& text) {
    FILE* f = fopen(pki().pem("sm2").c_str(), "r");
    X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
    fclose(f);
    ECDSA_SIG* es = ECDSA_SIG_new();
    const auto* p = reinterpret_cast<const unsigned char*>(rs.data());
    ECDSA_SIG_set0(es, BN_bin2bn(p, 32, nullptr), BN_bin2bn(p + 32, 32, nullptr));
    unsigned char* der = nullptr;
    const int derLen = i2d_ECDSA_SIG(es, &der);
    // X509_get0_pubkey lends the key without a reference, so pub is not freed here and stays valid
    // until X509_free at the end.
    EVP_PKEY* pub = X509_get0_pubkey(x);
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new(pub, nullptr);
    EVP_PKEY_CTX_set1_id(pctx, kSm2DistId, 16);
    EVP_MD_CTX_set_pkey_ctx(md, pctx);
    const bool ok = EVP_DigestVerifyInit(md, nullptr, EVP_sm3(), nullptr, pub) == 1 &&
                    EVP_DigestVerify(md, der, size_t(derLen), reinterpret_cast<const unsigned char*>(text.data()),
                                     text.size()) == 1;
    EVP_MD_CTX_free(md);
    // EVP_MD_CTX_set_pkey_ctx leaves ownership of pctx with the caller, so it is freed separately,
    // after the digest context.
    EVP_PKEY_CTX_free(pctx);
    OPENSSL_free(der);
    ECDSA_SIG_free(es);
    X509_free(x);
    return ok;
  }
  // Extracts the public key from the rsa certificate and writes the signature and text to fixed
  // files. It returns the openssl dgst status and output without judging them, so the caller
  // asserts.
  static ShellResult opensslDgstVerify(const std::string& digestName, const std::string& sig, const std::string& text) {
    const std::string pub = pki().path("rsa.pub"), sigFile = pki().path("plain.sig"), in = pki().path("plain.txt");
    mustRun("openssl x509 -in " + shellQuote(pki().pem("rsa")) + " -pubkey -noout -out " + shellQuote(pub));
    writeFile(sigFile, sig);
    writeFile(in, text);
    return runShell("openssl dgst -" + digestName + " -verify " + shellQuote(pub) + " -signature " +
                    shellQuote(sigFile) + " " + shellQuote(in));
  }
};

TEST_F(SignVerifyRoutesTest, PlainRsaSignaturesAreBigEndianAndVerify) {
  const std::string text = "plain RSA text";
  // 49 signs SHA-1 and 50 SHA-256 (the digest the code names); both reversed to big-endian.
  for (const auto& [hash, name] : {std::pair{49u, "sha1"}, std::pair{50u, "sha256"}}) {
    SCOPED_TRACE(hash);
    const std::string sig = result(sign("rsa", hash, false, text));
    // 256 bytes matches a 2048-bit RSA modulus. OpenSSL accepts these bytes as they are, so the
    // route's plain RSA output is already big-endian.
    ASSERT_EQ(unb64(sig).size(), 256u);
    const ShellResult r = opensslDgstVerify(name, unb64(sig), text);
    EXPECT_EQ(r.status, 0) << r.output;
    const rapidjson::Document ok = verify(false, hash, 0x2, certB64("rsa"), sig, text);
    EXPECT_TRUE(verified(ok));
    ASSERT_TRUE(ok.HasMember("b64Cert"));
    EXPECT_EQ(std::string(ok["b64Cert"].GetString()), certB64("rsa"));
    // The ternary picks the other digest, 49 ↔ 50, so the same signature must fail under the wrong
    // hash.
    EXPECT_FALSE(verified(verify(false, hash == 49 ? 50 : 49, 0x2, certB64("rsa"), sig, text)));
    EXPECT_FALSE(verified(verify(false, hash, 0x2, certB64("rsa"), sig, text + "!")));
    // Without 0x2 no plain input is read: the signature is checked against empty data.
    const rapidjson::Document noPlain = verify(false, hash, 0, certB64("rsa"), sig, text);
    // The request itself succeeds with retCode 0. Only the signature check fails, and no b64Cert
    // is returned.
    EXPECT_EQ(noPlain["retCode"].GetUint(), 0u);
    EXPECT_FALSE(verified(noPlain));
    EXPECT_FALSE(noPlain.HasMember("b64Cert"));
    // No certificate: nothing to verify with.
    EXPECT_FALSE(verified(verify(false, hash, 0x2, "", sig, text)));
  }
}

TEST_F(SignVerifyRoutesTest, PlainSm2SignatureStaysInProviderForm) {
  const std::string text = "plain SM2 text";
  const std::string sig = result(sign("sm2", 33, false, text));
  ASSERT_EQ(unb64(sig).size(), 64u);  // r || s, not reversed
  EXPECT_TRUE(opensslSm2Verifies(unb64(sig), text));
  EXPECT_TRUE(verified(verify(false, 33, 0x2, certB64("sm2"), sig, text)));
  // sm2b is a different SM2 certificate, so the signature made with the sm2 key must not verify
  // against it.
  EXPECT_FALSE(verified(verify(false, 33, 0x2, certB64("sm2b"), sig, text)));
}

TEST_F(SignVerifyRoutesTest, Pkcs7SignaturesVerifyWithOpenSslAndTheRoute) {
  const std::string text = "PKCS7 signed text";
  const std::string message = result(sign("rsa", 49, true, text));
  const std::string path = pki().path("route-signed.p7");
  writeFile(path, unb64(message));
  // openssl cms chains the route's attached message to the "rsaca" CA. stderr is discarded, so
  // mustRun's output is only the recovered content.
  EXPECT_EQ(mustRun("openssl cms -verify -binary -inform DER -purpose any -in " + shellQuote(path) + " -CAfile " +
                    shellQuote(pki().pem("rsaca")) + " 2>/dev/null"),
            text);
  for (const std::string leaf : {"rsa", "sm2"}) {
    SCOPED_TRACE(leaf);
    const std::string p7 = result(sign(leaf, leaf == "rsa" ? 49 : 33, true, text));
    // With option 0x11 and neither certificate nor plain text given, the attached message must
    // supply both the signer and the content.
    const rapidjson::Document d = verify(true, 0, 0x11, "", p7, "");
    EXPECT_TRUE(verified(d));
    ASSERT_TRUE(d.HasMember("b64Cert"));
    EXPECT_EQ(std::string(d["b64Cert"].GetString()), certB64(leaf));
    // Detached and without the certificate: content and signer come from the request.
    const std::string detached =
        result(sign(leaf, leaf == "rsa" ? 49 : 33, true, text, R"("bAttr":false,"bIncCtx":false,"bIncCert":false)"));
    // With the flags off, the message carries neither content nor certificate. 0x11 therefore
    // fails, while 0x22 succeeds with the certificate and text from the request, and changed text
    // fails again.
    EXPECT_FALSE(verified(verify(true, 0, 0x11, certB64(leaf), detached, text)));
    EXPECT_TRUE(verified(verify(true, 0, 0x22, certB64(leaf), detached, text)));
    EXPECT_FALSE(verified(verify(true, 0, 0x22, certB64(leaf), detached, text + "?")));
  }
  // SHA-256 has no object identifier in these messages.
  const rapidjson::Document sha256 = sign("rsa", 50, true, text);
  EXPECT_EQ(sha256["retCode"].GetUint(), 0xFF000004u);
}

TEST_F(SignVerifyRoutesTest, OpenSslMessagesVerifyThroughTheRoute) {
  const std::string text = "signed by the openssl command";
  const std::string in = pki().path("ossl-in.txt"), out = pki().path("ossl-out.p7");
  writeFile(in, text);
  mustRun("openssl cms -sign -binary -md sha1 -nodetach -outform DER -signer " + shellQuote(pki().pem("rsa")) +
          " -inkey " + shellQuote(pki().key("rsa")) + " -in " + shellQuote(in) + " -out " + shellQuote(out));
  const std::string message = b64(readFile(out));
  // The OpenSSL message embeds its signer's certificate and content. Under 0x21 the request's
  // certificate decides: rsa signed it, rsa2 did not.
  EXPECT_TRUE(verified(verify(true, 0, 0x11, "", message, "")));
  EXPECT_TRUE(verified(verify(true, 0, 0x21, certB64("rsa"), message, "")));
  EXPECT_FALSE(verified(verify(true, 0, 0x21, certB64("rsa2"), message, "")));
}

TEST_F(SignVerifyRoutesTest, SignedDigestAndFileCarriers) {
  // A SHA-1 digest signed as it is verifies as a plain SHA-1 signature of the text.
  const std::string text = "digest signed as given";
  unsigned char md[20];
  unsigned int mdLen = 0;
  // 20 bytes is the SHA-1 size. bSignHash true makes the route sign these bytes directly instead
  // of hashing its input.
  EVP_Digest(text.data(), text.size(), md, &mdLen, EVP_sha1(), nullptr);
  const rapidjson::Document d = call(
      u"/Sign/sign", R"({"certStore":["My"],"certIDArr":[")" + certId("rsa") +
                         R"("],"hash":49,"bSignHash":true,"bSignP7":false,"bAttr":false,"bIncCtx":false,)"
                         R"("bIncCert":false,"inType":131073,"inParam":")" +
                         b64(std::string(reinterpret_cast<char*>(md), mdLen)) + R"(","outType":131073,"outParam":""})");
  std::string sig = unb64(result(d));
  ASSERT_EQ(sig.size(), 256u);
  // Unlike the plain text signature above, these bytes are reversed before OpenSSL checks them.
  // The reversed form is also what the hash-sign verify below is given.
  std::reverse(sig.begin(), sig.end());  // the provider's order
  EXPECT_EQ(opensslDgstVerify("sha1", sig, text).status, 0);
  const std::string hashSign = R"({"isHashSign":true,"isPkcs7":false,"hash":49,"verifyOption":2,"b64Cert":")" +
                               certB64("rsa") + R"(","signInType":131073,"signInParam":")" + b64(sig) +
                               R"(","plainInType":131073,"plainInParam":")";
  // With isHashSign, plainInType 131073 carries the Base64 digest itself. The true digest
  // verifies, and 20 'x' bytes of the same length do not.
  EXPECT_TRUE(
      verified(call(u"/Verify/verify", hashSign + b64(std::string(reinterpret_cast<char*>(md), mdLen)) + "\"}")));
  EXPECT_FALSE(verified(call(u"/Verify/verify", hashSign + b64(std::string(20, 'x')) + "\"}")));

  // File in, file out: the answer's result is the path.
  const std::string in = pki().path("sign-in.bin"), out = pki().path("sign-out.b64");
  writeFile(in, text);
  // 65538 is kFileRaw in and 131074 is kFileB64 out, so the route reads raw bytes from the file
  // and writes the Base64 signature to the output path.
  const rapidjson::Document f =
      call(u"/Sign/sign", R"({"certStore":["My"],"certIDArr":[")" + certId("rsa") +
                              R"("],"hash":49,"bSignHash":false,"bSignP7":false,"bAttr":false,"bIncCtx":false,)"
                              R"("bIncCert":false,"inType":65538,"inParam":")" +
                              in + R"(","outType":131074,"outParam":")" + out + R"("})");
  EXPECT_EQ(result(f), out);
  // The output file holds Base64 text, so its contents go straight into verify as the Base64
  // signature.
  EXPECT_TRUE(verified(verify(false, 49, 0x2, certB64("rsa"), readFile(out), text)));
}

}  // namespace
}  // namespace sigvale::test
