// What the payload routes answer when they cannot do their work: the fixed codes and texts of each
// route, the data steps' codes, and refused parameter types.
#include "platform/crypto/Providers.h"
#include "tests/legacy_crypto/CryptoRoutesFixture.h"

namespace sigvale::test {
namespace {

using FailureTest = CryptoRoutesTest;

// Fixes the other signing fields to a plain, non-PKCS#7 SHA-1 (49) signature. rest must hold the
// in and out members without a trailing comma, because only the closing brace is added.
std::string signReq(const std::string& stores, const std::string& ids, const std::string& rest) {
  return R"({"certStore":)" + stores + R"(,"certIDArr":)" + ids +
         R"(,"hash":49,"bSignHash":false,"bSignP7":false,"bAttr":false,"bIncCtx":false,"bIncCert":false,)" + rest + "}";
}

// The answers are compared as exact strings, so member order, the decimal code and spacing must
// match the route's output.
std::string err(uint32_t code, const std::string& text) {
  return R"({"retCode":)" + std::to_string(code) + R"(,"retMsg":")" + text + R"("})";
}

TEST_F(FailureTest, EachRouteAnswersItsCodes) {
  const std::string textIn = R"("inType":524289,"inParam":"data",)";
  const std::string b64Out = R"("outType":131073,"outParam":"")";
  const std::string missing = pki().path("no-such-file");
  // 65538 is kFileRaw. The path lies under a directory that is never created, so writing the
  // output fails and the output step's code comes back.
  const std::string unwritable = R"("outType":65538,"outParam":")" + pki().path("no-dir/out.bin") + "\"";
  const std::string rsaId = "[\"" + certId("rsa") + "\"]";
  // The envelope is made ahead of time so the decryption case can open it and fail only when
  // writing the output.
  const std::string sm2Env =
      call(u"/Enc/enc",
           R"({"certArr":[")" + certB64("sm2") + R"("],"symmAlg":69,"bEncP7":true,)" + textIn + b64Out + "}")["result"]
          .GetString();
  // Data-step failures share codes across routes and name the step in the text: 1 for a missing
  // input file, 3 for an unwritable output, 0x20000001 and 0x20000002 for carrier types the in or
  // out step rejects. Route-level failures use 0xFF0000xx with the bare route text. Examples: sm2b
  // has no key place, so it gives 0xFF000002 where an unknown id gives 0xFF000001. 246 bytes
  // exceeds the 245 that PKCS#1 v1.5 allows for a 256-byte RSA modulus (256 − 11), so it takes the
  // same plain-encryption code as the p256 certificate. Hash codes 34 and 52 give 0xFF000100.
  const struct {
    const char16_t* route;
    std::string params;
    std::string answer;
  } cases[] = {
      // Signing: certificate, key, data in and out.
      {u"/Sign/sign", signReq(R"(["My"])", R"(["0000"])", textIn + b64Out), err(0xFF000001, "error in sign")},
      {u"/Sign/sign", signReq(R"(["My"])", "[]", textIn + b64Out), err(0xFF000001, "error in sign")},
      {u"/Sign/sign", signReq("[]", rsaId, textIn + b64Out), err(0xFF000001, "error in sign")},
      {u"/Sign/sign", signReq(R"(["My"])", "[\"" + certId("sm2b") + "\"]", textIn + b64Out),
       err(0xFF000002, "error in sign")},
      {u"/Sign/sign", signReq(R"(["My"])", rsaId, R"("inType":3,"inParam":"x",)" + b64Out),
       err(0x20000001, "error in sign / parse in")},
      {u"/Sign/sign", signReq(R"(["My"])", rsaId, R"("inType":65538,"inParam":")" + missing + "\"," + b64Out),
       err(1, "error in sign / parse in")},
      {u"/Sign/sign", signReq(R"(["My"])", rsaId, textIn + unwritable), err(3, "error in sign / parse out")},
      {u"/Sign/sign", signReq(R"(["My"])", rsaId, textIn + R"("outType":262145,"outParam":"")"),
       err(0x20000002, "error in sign / parse out")},
      // Verification: the given certificate and the signature input.
      {u"/Verify/verify",
       R"({"isHashSign":false,"isPkcs7":false,"hash":49,"verifyOption":0,"b64Cert":"AAAA",)"
       R"("signInType":131073,"signInParam":"","plainInType":524289,"plainInParam":""})",
       err(0xFF000002, "error in verify")},
      {u"/Verify/verify",
       R"({"isHashSign":false,"isPkcs7":false,"hash":49,"verifyOption":0,"b64Cert":"\ud83d\ude00",)"
       R"("signInType":131073,"signInParam":"","plainInType":524289,"plainInParam":""})",
       err(0xFF000001, "error in verify")},
      {u"/Verify/verify",
       R"({"isHashSign":false,"isPkcs7":true,"hash":49,"verifyOption":2,"b64Cert":"",)"
       R"("signInType":131073,"signInParam":"","plainInType":65538,"plainInParam":")" +
           missing + "\"}",
       err(1, "error in verify / parse in sign")},
      // Encryption: the recipient and the ways of encrypting.
      {u"/Enc/enc", R"({"certArr":[],"symmAlg":69,"bEncP7":true,)" + textIn + b64Out + "}",
       err(0xFF000001, "error in enc")},
      {u"/Enc/enc", R"({"certArr":["\u6c49\u5b57"],"symmAlg":69,"bEncP7":true,)" + textIn + b64Out + "}",
       err(0xFF000002, "error in enc")},
      {u"/Enc/enc", R"({"certArr":["\ud83d\ude00"],"symmAlg":69,"bEncP7":true,)" + textIn + b64Out + "}",
       err(0xFF000001, "error in enc")},
      {u"/Enc/enc", R"({"certArr":[")" + certB64("rsa") + R"("],"symmAlg":71,"bEncP7":true,)" + textIn + b64Out + "}",
       err(0xFF000003, "error in enc")},
      {u"/Enc/enc", R"({"certArr":[")" + certB64("p256") + R"("],"symmAlg":0,"bEncP7":false,)" + textIn + b64Out + "}",
       err(0xFF000005, "error in enc")},
      {u"/Enc/enc",
       R"({"certArr":[")" + certB64("rsa") + R"("],"symmAlg":0,"bEncP7":false,"inType":524289,"inParam":")" +
           std::string(246, 'a') + "\"," + b64Out + "}",
       err(0xFF000005, "error in enc")},
      {u"/Enc/enc",
       R"({"certArr":[")" + certB64("rsa") + R"("],"symmAlg":69,"bEncP7":true,)" + textIn + unwritable + "}",
       err(3, "error in enc / parse out")},
      // Decryption: envelopes no store opens, plain ciphertexts without a key.
      {u"/Dec/dec",
       R"({"certStore":["My"],"certIDArr":[],"bIsP7":true,"inType":131073,"inParam":"AAAA",)" + b64Out + "}",
       err(0xFF000003, "error in dec")},
      {u"/Dec/dec",
       R"({"certStore":["My"],"certIDArr":["0000"],"bIsP7":false,"inType":131073,"inParam":"AAAA",)" + b64Out + "}",
       err(0xFF000004, "error in dec")},
      {u"/Dec/dec",
       R"({"certStore":["My"],"certIDArr":[")" + certId("sm2") +
           R"("],"bIsP7":false,"inType":131073,"inParam":"MAA=",)" + b64Out + "}",
       err(0xFF000004, "error in dec")},
      {u"/Dec/dec",
       R"({"certStore":["My"],"certIDArr":[],"bIsP7":true,"inType":65538,"inParam":")" + missing + "\"," + b64Out + "}",
       err(1, "error in dec / parse in")},
      {u"/Dec/dec",
       R"({"certStore":["My"],"certIDArr":[],"bIsP7":true,"inType":131073,"inParam":")" + sm2Env + "\"," + unwritable +
           "}",
       err(3, "error in dec / parse out")},
      // Digests.
      {u"/Enc/enc",
       R"({"certArr":[")" + certB64("rsa") + R"("],"symmAlg":69,"bEncP7":true,"inType":65538,"inParam":")" + missing +
           "\"," + b64Out + "}",
       err(1, "error in enc / parse in")},
      {u"/Hash/hash", R"({"hash":34,)" + textIn + b64Out + "}", err(0xFF000100, "error in hash")},
      {u"/Hash/hash", R"({"hash":52,)" + textIn + b64Out + "}", err(0xFF000100, "error in hash")},
      {u"/Hash/hash", R"({"hash":33,"inType":65538,"inParam":")" + missing + "\"," + b64Out + "}",
       err(1, "error in hash / parse in")},
      {u"/Hash/hash", R"({"hash":33,)" + textIn + unwritable + "}", err(3, "error in hash / parse out")},
      {u"/Pkcs7/parsePkcs7", R"({"inType":262145,"inParam":"","certs":true,"content":true,"b64":true})",
       err(0x20000002, "error in parse pkcs7 / parse in")},
      {u"/Pkcs7/parsePkcs7", R"({"inType":65538,"inParam":")" + missing + R"(","certs":true,"content":true,"b64":true})",
       err(1, "error in parse pkcs7 / parse in")},
  };
  // The params are streamed on failure so a mismatch can be traced to its case.
  for (const auto& c : cases) EXPECT_EQ(callText(c.route, c.params), c.answer) << c.params;
}

// A provider that wants its PIN and was given none refuses the private-key steps; the routes
// answer their signing and decryption codes and work again once the PIN is gone.
TEST_F(FailureTest, AProviderThatRefusesThePin) {
  // This is the provider the rsa leaf's container was tied to in SetUpTestSuite, so the PIN
  // affects that leaf's private-key steps.
  const std::u16string provider = kLegacyRsaProv;
  const std::string textIn = R"("inType":524289,"inParam":"data",)", b64Out = R"("outType":131073,"outParam":"")";
  const std::string rsaId = "[\"" + certId("rsa") + "\"]";
  // The envelope and ciphertext are built before the PIN is set, so only signing and decryption
  // run under it.
  const std::string envelope =
      call(u"/Enc/enc", R"({"certArr":[")" + certB64("rsa") + R"("],"symmAlg":69,"bEncP7":true,)" + textIn + b64Out +
                            "}")["result"]
          .GetString();
  const std::string cipher =
      call(u"/Enc/enc", R"({"certArr":[")" + certB64("rsa") + R"("],"symmAlg":0,"bEncP7":false,)" + textIn + b64Out +
                            "}")["result"]
          .GetString();
  const std::string plainSign = signReq(R"(["My"])", rsaId, textIn + b64Out);
  // A PKCS#7 request with attributes, content and certificate. Under the PIN it gives 0xFF000004,
  // while the plain signature gives 0xFF000003.
  const std::string p7Sign =
      R"({"certStore":["My"],"certIDArr":)" + rsaId +
      R"(,"hash":49,"bSignHash":false,"bSignP7":true,"bAttr":true,"bIncCtx":true,"bIncCert":true,)" + textIn + b64Out +
      "}";
  const auto dec = [&](bool p7, const std::string& in) {
    return R"({"certStore":["My"],"certIDArr":)" + rsaId + R"(,"bIsP7":)" + (p7 ? "true" : "false") +
           R"(,"inType":131073,"inParam":")" + in + "\"," + b64Out + "}";
  };
  const struct {
    const char16_t* route;
    std::string params;
    std::string refusedAnswer;
  } cases[] = {
      {u"/Sign/sign", plainSign, err(0xFF000003, "error in sign")},
      {u"/Sign/sign", p7Sign, err(0xFF000004, "error in sign")},
      {u"/Dec/dec", dec(false, cipher), err(0xFF000004, "error in dec")},
      {u"/Dec/dec", dec(true, envelope), err(0xFF000003, "error in dec")},
  };
  // setProviderPin returns 0 on success. ASSERT stops the test if the provider state could not be
  // changed.
  ASSERT_EQ(platform::setProviderPin(provider, "13572468"), 0u);
  for (const auto& c : cases) EXPECT_EQ(callText(c.route, c.params), c.refusedAnswer) << c.params;
  // An empty PIN clears it. The identical requests must then answer retCode 0, which shows the
  // refusals came from the PIN alone.
  ASSERT_EQ(platform::setProviderPin(provider, ""), 0u);
  for (const auto& c : cases) EXPECT_EQ(call(c.route, c.params)["retCode"].GetUint(), 0u) << c.params;
}

TEST_F(FailureTest, WrongTypesAndMissingFieldsAreRefused) {
  // Each case breaks one field's JSON type or leaves one out. Examples: an id given as a string or
  // a number, a missing outParam, 0 for a boolean, -1 for an unsigned, a store given as a string,
  // 33.0 for an integer, "yes" for a boolean, and an array at top level.
  const struct {
    const char16_t* route;
    std::string params;
  } cases[] = {
      {u"/Sign/sign", signReq(R"(["My"])", R"("id")", R"("inType":1,"inParam":"","outType":1,"outParam":"")")},
      {u"/Sign/sign", signReq(R"(["My"])", "[1]", R"("inType":1,"inParam":"","outType":1,"outParam":"")")},
      {u"/Sign/sign", signReq(R"(["My"])", "[]", R"("inType":1,"inParam":"","outType":1)")},
      {u"/Verify/verify", R"({"isHashSign":0,"isPkcs7":false,"hash":49,"verifyOption":0,"b64Cert":"",)"
                          R"("signInType":1,"signInParam":"","plainInType":1,"plainInParam":""})"},
      {u"/Enc/enc", R"({"certArr":[],"symmAlg":-1,"bEncP7":true,"inType":1,"inParam":"","outType":1,"outParam":""})"},
      {u"/Dec/dec",
       R"({"certStore":"My","certIDArr":[],"bIsP7":true,"inType":1,"inParam":"","outType":1,"outParam":""})"},
      {u"/Hash/hash", R"({"hash":33.0,"inType":1,"inParam":"","outType":1,"outParam":""})"},
      {u"/Pkcs7/parsePkcs7", R"({"inType":1,"inParam":"","certs":true,"content":"yes","b64":true})"},
      {u"/Pkcs7/parsePkcs7", R"([1])"},
  };
  // refused looks only at the BadRequest status, not at any answer text.
  for (const auto& c : cases) EXPECT_TRUE(refused(c.route, c.params)) << c.params;
}

}  // namespace
}  // namespace sigvale::test
