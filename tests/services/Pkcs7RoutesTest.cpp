// "/verify/verifyPkcs7Sign", "/enc/encPkcs7" and "/pkcs7/parsePkcs7" with the openssl command as
// the peer: it signs what the route verifies and decrypts what the route encrypts.
#include <fmt/format.h>

#include "tests/services/ServiceFixture.h"
#include "core/gateway/Base64.h"
#include "tests/support/Shell.h"

namespace sigvale::test {
namespace {

// Carrier codes for plainInType, signInType and inType. With kRawFile the parameter is a file path
// whose raw bytes are read or written.
constexpr uint32_t kUtf8Msg = 0x00080001;
constexpr uint32_t kB64Msg = 0x00020001;
constexpr uint32_t kRawFile = 0x00010002;
// The verifyRet expected when verification fails without a more specific code: wrong content,
// someone else's certificate, no option, or an MD5 digest.
constexpr uint32_t kNoSigner = 0xFFFFFFFF;
// Every message from opensslSigned carries these bytes, so detached rows pass the same text as
// plainInParam.
const std::string kContent = "Signed by the openssl command";

class Pkcs7Routes : public ServiceFixture {
 protected:
  // A message signed by alice with `openssl <tool> -sign`, as DER.
  std::string opensslSigned(const std::string& tool, const std::string& options) {
    // The scratch names are fixed, so each call overwrites the last call's files. Callers keep the
    // returned bytes, not the path.
    const std::string in = scratch("content.txt");
    const std::string out = scratch("signed.p7");
    writeFile(in, kContent);
    // -binary stops openssl from converting the content to canonical MIME form, so the signed
    // bytes stay exactly equal to kContent. -outform DER writes raw bytes that the tests base64
    // themselves.
    mustRun("openssl " + tool + " -sign -binary -in " + shellQuote(in) + " -signer " + shellQuote(pki().pem("alice")) +
            " -inkey " + shellQuote(pki().key("alice")) + " -outform DER -out " + shellQuote(out) + " " + options);
    return readFile(out);
  }

  // The values are inserted into the JSON without escaping, so they must not contain quotes or
  // backslashes. Base64 text, scratch paths and kContent all meet that.
  rapidjson::Document verify(const std::string& cert, uint32_t option, uint32_t plainType, const std::string& plain,
                             uint32_t signType, const std::string& sign) {
    return call("/verify/verifyPkcs7Sign",
                fmt::format(R"({{"b64cert":"{}","verifyOption":{},"plainInType":{},"plainInParam":"{}",)"
                            R"("signInType":{},"signInParam":"{}"}})",
                            cert, option, plainType, plain, signType, sign));
  }

  // The plaintext is always sent as UTF-8 text. outType and outParam choose between a base64
  // result and a raw file at outParam.
  rapidjson::Document encrypt(const std::string& cert, uint32_t symm, const std::string& plain, uint32_t outType,
                              const std::string& outParam) {
    return call("/enc/encPkcs7", fmt::format(R"({{"b64cert":"{}","symmAlg":{},"inType":{},"inParam":"{}",)"
                                             R"("outType":{},"outParam":"{}"}})",
                                             cert, symm, kUtf8Msg, plain, outType, outParam));
  }

  // fmt writes bools as true and false, which are also the JSON literals. The input is always sent
  // as base64.
  rapidjson::Document parse(const std::string& b64, bool certs, bool content, bool withB64) {
    return call("/pkcs7/parsePkcs7", fmt::format(R"({{"inType":{},"inParam":"{}","needCerts":{},"needContent":{},)"
                                                 R"("needB64":{}}})",
                                                 kB64Msg, b64, certs, content, withB64));
  }
};

TEST_F(Pkcs7Routes, OpensslSignedMessagesVerify) {
  // Each message is base64-encoded right away, before the next opensslSigned call overwrites the
  // scratch files.
  const std::string attached = b64(opensslSigned("cms", "-nodetach -md sha1"));
  const std::string attachedNoAttr = b64(opensslSigned("cms", "-nodetach -md sha1 -noattr"));
  const std::string pkcs7Attached = b64(opensslSigned("smime", "-nodetach -md sha1"));
  const std::string detached = b64(opensslSigned("cms", "-md sha1"));
  const std::string sha256 = b64(opensslSigned("cms", "-nodetach -md sha256"));
  const std::string sha256NoAttr = b64(opensslSigned("cms", "-nodetach -md sha256 -noattr"));
  const std::string md5 = b64(opensslSigned("cms", "-nodetach -md md5"));
  const std::string alice = certB64("alice");
  const struct {
    const char* label;
    const std::string* message;
    uint32_t option;
    std::string cert;
    std::string plain;
    uint32_t verifyRet;
  } rows[] = {
      {"cms, certificate from the message", &attached, 0x11, "", "", 0},
      {"cms without attributes", &attachedNoAttr, 0x11, "", "", 0},
      {"smime, given certificate", &pkcs7Attached, 0x21, alice, "", 0},
      {"detached, certificate from the message", &detached, 0x12, "", kContent, 0},
      {"detached, given certificate", &detached, 0x22, alice, kContent, 0},
      {"detached, other content", &detached, 0x12, "", kContent + "!", kNoSigner},
      {"detached checked as attached", &detached, 0x11, "", kContent, 0x000C0006},
      {"given certificate of someone else", &attached, 0x21, certB64("bob"), "", kNoSigner},
      {"no option", &attached, 0, "", "", kNoSigner},
      // SHA-256 signers verify with SHA-256; digests outside SM3, SHA-1 and SHA-256 are refused.
      {"SHA-256 attributes", &sha256, 0x11, "", "", 0},
      {"SHA-256 without attributes", &sha256NoAttr, 0x11, "", "", 0},
      {"MD5 attributes", &md5, 0x11, "", "", kNoSigner},
  };
  for (const auto& r : rows) {
    // All plaintext here is UTF-8 text and every message is base64. Only the raw-file check below
    // uses a path instead.
    const auto a = verify(r.cert, r.option, kUtf8Msg, r.plain, kB64Msg, *r.message);
    EXPECT_EQ(retCode(a), 0u) << r.label;
    EXPECT_EQ(a["verifyResult"].GetBool(), r.verifyRet == 0) << r.label;
    // A failed check still gives retCode 0: the reason goes into verifyRet, for example 0x000C0006
    // for a detached message checked as attached.
    EXPECT_EQ(a["verifyRet"].GetUint(), r.verifyRet) << r.label;
    EXPECT_EQ(a.HasMember("resultCert"), r.verifyRet == 0) << r.label;
    // resultCert is present only on success. With no certificate given it is alice's, because
    // opensslSigned always signs as alice.
    if (r.verifyRet == 0) EXPECT_EQ(a["resultCert"].GetString(), r.cert.empty() ? alice : r.cert) << r.label;
  }
  // The message from a file, raw.
  const std::string file = scratch("signed-file.p7");
  writeFile(file, opensslSigned("cms", "-nodetach -md sha1"));
  // With kRawFile the signInParam is the path, and the file holds the DER bytes without base64.
  EXPECT_TRUE(verify("", 0x11, kUtf8Msg, "", kRawFile, file)["verifyResult"].GetBool());
}

TEST_F(Pkcs7Routes, VerifyRefusals) {
  // Unlike the failures above, these rows are refusals: retCode is non-zero and the answer has no
  // verifyResult at all.
  const std::string attached = b64(opensslSigned("cms", "-nodetach -md sha1"));
  const struct {
    const char* label;
    std::string cert;
    uint32_t option;
    uint32_t plainType;
    std::string sign;
    uint32_t code;
  } rows[] = {
      {"not a message", "", 0x11, kUtf8Msg, b64("not a PKCS#7 message"), 0x000C0001},
      {"message not Base64", "", 0x11, kUtf8Msg, "@@@@", 0x21020001},
      {"given certificate empty", "", 0x21, kUtf8Msg, attached, 0xFFFFFFFF},
      {"given certificate not Base64", "%%%%", 0x21, kUtf8Msg, attached, 0xFFFFFFFF},
      {"plain input of no carrier", "", 0x12, 0x00080003, attached, 0x21020006},
  };
  for (const auto& r : rows) {
    // plainInParam is empty in every row. Only the carrier type, the certificate and the message
    // vary.
    const auto a = verify(r.cert, r.option, r.plainType, "", kB64Msg, r.sign);
    EXPECT_EQ(retCode(a), r.code) << r.label;
    EXPECT_FALSE(a.HasMember("verifyResult")) << r.label;
  }
  // callU8 is used directly because call() would expect gateway code 0. This JSON lacks most
  // fields, so the gateway refuses it before the route runs.
  EXPECT_EQ(core().callU8("/verify/verifyPkcs7Sign", R"({"b64cert":"","verifyOption":17})").code, 0x21010002u);
}

TEST_F(Pkcs7Routes, EnvelopedDataDecryptsWithOpenssl) {
  const std::string plain = "Secret for Alice, long enough for several blocks of every cipher.";
  // Only the 0x43 and 0x46 rows decrypt with the legacy provider loaded. Once providers are named
  // explicitly, -provider default is needed to keep the standard algorithms available.
  const std::string legacy = " -provider legacy -provider default";
  const struct {
    uint32_t symm;
    std::string providers;
  } rows[] = {{0x45, ""}, {0x44, ""}, {0x43, legacy}, {0x46, legacy}};
  for (const auto& r : rows) {
    const auto a = encrypt(certB64("alice"), r.symm, plain, kB64Msg, "");
    // ASSERT stops the loop body, because without a result there is nothing to decode or hand to
    // openssl.
    ASSERT_EQ(retCode(a), 0u) << r.symm;
    BinData der;
    // The base64 result is decoded to DER and written raw, since openssl reads it with -inform
    // DER.
    ASSERT_TRUE(b64Decode(a["result"].GetString(), der));
    const std::string in = scratch("enveloped.p7");
    const std::string out = scratch("opened.txt");
    writeFile(in, std::string(der.view()));
    const ShellResult s = runShell("openssl cms -decrypt -inform DER -in " + shellQuote(in) + " -recip " +
                                   shellQuote(pki().pem("alice")) + " -inkey " + shellQuote(pki().key("alice")) +
                                   r.providers + " -out " + shellQuote(out));
    EXPECT_EQ(s.status, 0) << r.symm << ": " << s.output;
    EXPECT_EQ(readFile(out), plain) << r.symm;
  }
  // Raw DER into a file; an SM2 recipient gets a message our parser reads back.
  const std::string file = scratch("enveloped-file.p7");
  // With kRawFile the route writes raw DER to outParam and reports the path back in
  // outputFilePath.
  const auto toFile = encrypt(certB64("alice"), 0x45, plain, kRawFile, file);
  EXPECT_EQ(retCode(toFile), 0u);
  EXPECT_EQ(toFile["outputFilePath"].GetString(), file);
  mustRun("openssl cms -decrypt -inform DER -in " + shellQuote(file) + " -recip " + shellQuote(pki().pem("alice")) +
          " -inkey " + shellQuote(pki().key("alice")) + " -out " + shellQuote(scratch("opened-file.txt")));
  EXPECT_EQ(readFile(scratch("opened-file.txt")), plain);
  // bob holds the SM2 key from the fixture. This message is checked by reading it back through the
  // parse route rather than by openssl decryption.
  const auto sm2 = encrypt(certB64("bob"), 0x41, plain, kB64Msg, "");
  ASSERT_EQ(retCode(sm2), 0u);
  const auto info = parse(sm2["result"].GetString(), true, true, false);
  EXPECT_TRUE(info["pkcs7Info"]["isEnvelop"].GetBool());
}

TEST_F(Pkcs7Routes, EncryptRefusals) {
  // Bad symmetric codes and empty plaintext are route codes, while an empty or non-certificate
  // recipient gives 0xFFFFFFFF, the same code the verify routes give for bad certificates.
  const struct {
    std::string cert;
    uint32_t symm;
    std::string plain;
    uint32_t code;
  } rows[] = {
      {certB64("alice"), 0x40, "x", 0x000E0002},
      {certB64("alice"), 0x45, "", 0x000E0002},
      {certB64("alice"), 0x48, "x", 0x00010002},
      {"", 0x45, "x", 0xFFFFFFFF},
      {b64("not a certificate"), 0x45, "x", 0xFFFFFFFF},
  };
  for (const auto& r : rows) {
    const auto a = encrypt(r.cert, r.symm, r.plain, kB64Msg, "");
    EXPECT_EQ(retCode(a), r.code) << r.symm;
    // No refusal produces a result member.
    EXPECT_FALSE(a.HasMember("result"));
  }
}

TEST_F(Pkcs7Routes, ParseShowsTheMessage) {
  // openssl smime includes the signer's certificate, so the parsed message should list exactly
  // alice's certificate.
  const std::string der = opensslSigned("smime", "-nodetach -md sha1");
  const auto all = parse(b64(der), true, true, true);
  ASSERT_EQ(retCode(all), 0u);
  const auto& info = all["pkcs7Info"];
  EXPECT_TRUE(info["isSigned"].GetBool());
  EXPECT_FALSE(info["isEnvelop"].GetBool());
  EXPECT_TRUE(info["hasCerts"].GetBool());
  EXPECT_TRUE(info["hasContent"].GetBool());
  // ASSERT before indexing certs[0], so a missing certificate does not read past the array.
  ASSERT_EQ(info["certs"].Size(), 1u);
  EXPECT_EQ(info["certs"][0].GetString(), certB64("alice"));
  // The content matches kContent byte for byte because -binary kept it unchanged.
  EXPECT_EQ(info["content"].GetString(), kContent);
  // With needB64 the answer echoes the base64 of the input DER.
  EXPECT_EQ(info["b64"].GetString(), b64(der));

  const auto flagsOnly = parse(b64(der), false, false, false);
  // With no extras requested, pkcs7Info has four members, against the certs, content and b64
  // members the first call also received.
  EXPECT_EQ(flagsOnly["pkcs7Info"].MemberCount(), 4u);
  // pkcs7Info is the first member of the answer, ahead of retCode and retMsg.
  EXPECT_EQ(std::string(flagsOnly.MemberBegin()->name.GetString()), "pkcs7Info");
  // Garbage and empty input both get the same code as "not a message" in VerifyRefusals.
  EXPECT_EQ(retCode(parse(b64("garbage"), true, true, true)), 0x000C0001u);
  EXPECT_EQ(retCode(parse("", true, true, true)), 0x000C0001u);
}

}  // namespace
}  // namespace sigvale::test
