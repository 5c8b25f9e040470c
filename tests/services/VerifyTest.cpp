// "/verify/verifyRawSign" and "/cert/verifyCert" against signatures and certificates made by the
// openssl command.
#include <fmt/format.h>

#include "tests/services/ServiceFixture.h"
#include "tests/support/Shell.h"

namespace sigvale::test {
namespace {

// Joins the member names in document order with a trailing comma, so a check covers both which
// fields appear and their order.
std::string memberNames(const rapidjson::Document& d) {
  std::string out;
  for (const auto& m : d.GetObject()) out += std::string(m.name.GetString()) + ",";
  return out;
}

class VerifyTest : public ServiceFixture {
 protected:
  // Signs `data` with the key of `name` through the openssl command; returns the signature bytes.
  std::string opensslSign(const std::string& name, const std::string& digestOptions, const std::string& data) {
    const std::string in = scratch("plain.bin");
    const std::string out = scratch("sig.bin");
    writeFile(in, data);
    mustRun("openssl dgst " + digestOptions + " -sign " + shellQuote(pki().key(name)) + " -out " + shellQuote(out) +
            " " + shellQuote(in));
    return readFile(out);
  }

  rapidjson::Document verifyRaw(const std::string& cert, uint32_t hashAlg, uint32_t plainType, const std::string& plain,
                                uint32_t signType, const std::string& sign, bool plainIsHash) {
    return call("/verify/verifyRawSign",
                fmt::format(R"({{"b64cert":"{}","hashAlg":{},"plainInType":{},"plainInParam":"{}",)"
                            R"("signInType":{},"signInParam":"{}","plainIsHash":{}}})",
                            cert, hashAlg, plainType, plain, signType, sign, plainIsHash));
  }

  rapidjson::Document verifyCert(const std::string& cert, const std::string& ca) {
    return call("/cert/verifyCert", fmt::format(R"({{"b64Cert":"{}","b64CaCert":"{}"}})", cert, ca));
  }
};

constexpr uint32_t kUtf8Msg = 0x00080001;
constexpr uint32_t kB64Msg = 0x00020001;
constexpr uint32_t kHexMsg = 0x00040001;
constexpr uint32_t kRawFile = 0x00010002;
// openssl signs with SM3 and sets the distinguishing ID to kSm2DistId. SM2 rows verify only if the
// route uses the same ID when computing Z.
const std::string kSm2Sign = std::string("-sm3 -sigopt distid:") + kSm2DistId;

TEST_F(VerifyTest, OpensslSignaturesVerify) {
  const std::string data = "hello, verifier";
  const struct {
    const char* label;
    const char* signer;
    std::string opensslDigest;
    uint32_t hashAlg;
    bool valid;
  } rows[] = {
      {"RSA SHA-256", "alice", "-sha256", 0x32, true},
      {"RSA SHA-1", "alice", "-sha1", 0x31, true},
      {"RSA MD5", "alice", "-md5", 0x33, true},
      {"RSA SHA-256 checked as SHA-1", "alice", "-sha256", 0x31, false},
      {"RSA SHA-1 checked as SHA-256", "alice", "-sha1", 0x32, false},
      {"SM2 with SM3", "bob", kSm2Sign, 0x21, true},
      {"SM2 with the SM2 pre-hash code", "bob", kSm2Sign, 0x22, true},
      // SM2 always verifies over SM3 with Z; the hash code does not change the outcome.
      {"SM2 with a SHA-1 code", "bob", kSm2Sign, 0x31, true},
  };
  // A digest mismatch is an answer, not an error: retCode stays 0, verifyResult is false and
  // verifyRet is 0xFFFFFFFF.
  for (const auto& row : rows) {
    const std::string sig = opensslSign(row.signer, row.opensslDigest, data);
    const auto a = verifyRaw(certB64(row.signer), row.hashAlg, kUtf8Msg, data, kB64Msg, b64(sig), false);
    EXPECT_EQ(memberNames(a), "verifyResult,verifyRet,retCode,retMsg,") << row.label;
    EXPECT_EQ(retCode(a), 0u) << row.label;
    EXPECT_EQ(a["verifyResult"].GetBool(), row.valid) << row.label;
    EXPECT_EQ(a["verifyRet"].GetUint(), row.valid ? 0u : 0xFFFFFFFFu) << row.label;
  }
}

TEST_F(VerifyTest, TamperedDataWrongSignerAndOtherCarriers) {
  const std::string data = "signed once";
  const std::string rsaSig = opensslSign("alice", "-sha256", data);
  const std::string sm2Sig = opensslSign("bob", kSm2Sign, data);
  // Changed data and signatures checked against the wrong key type all come back as verifyResult
  // false, never as a refusal.
  EXPECT_FALSE(verifyRaw(certB64("alice"), 0x32, kUtf8Msg, "signed twice", kB64Msg, b64(rsaSig), false)["verifyResult"].GetBool());
  EXPECT_FALSE(verifyRaw(certB64("bob"), 0x21, kUtf8Msg, "signed twice", kB64Msg, b64(sm2Sig), false)["verifyResult"].GetBool());
  EXPECT_FALSE(verifyRaw(certB64("alice"), 0x21, kUtf8Msg, data, kB64Msg, b64(sm2Sig), false)["verifyResult"].GetBool());
  EXPECT_FALSE(verifyRaw(certB64("bob"), 0x21, kUtf8Msg, data, kB64Msg, b64(rsaSig), false)["verifyResult"].GetBool());

  // Signature and data from files, the signed digest given as hexadecimal.
  writeFile(scratch("data.bin"), data);
  writeFile(scratch("rsa.sig"), rsaSig);
  writeFile(scratch("sm2.sig"), sm2Sig);
  // Both the data and the signature are read raw from files when their carrier is kRawFile.
  const auto fromFiles = verifyRaw(certB64("bob"), 0x21, kRawFile, scratch("data.bin"), kRawFile, scratch("sm2.sig"), false);
  EXPECT_TRUE(fromFiles["verifyResult"].GetBool());
  // openssl dgst -r prints the hex digest followed by the file name. The first 64 hex characters
  // are the 32-byte SHA-256 digest.
  std::string digestHex = mustRun("openssl dgst -sha256 -r " + shellQuote(scratch("data.bin")));
  digestHex = digestHex.substr(0, 64);
  // hashAlg 0 with plainIsHash true: the digest is given directly as hex and no hashing is chosen.
  const auto hashed = verifyRaw(certB64("alice"), 0, kHexMsg, digestHex, kRawFile, scratch("rsa.sig"), true);
  EXPECT_TRUE(hashed["verifyResult"].GetBool());
  // An RSA digest other than 32 bytes is refused by the key, still as an answer.
  const auto shortDigest = verifyRaw(certB64("alice"), 0, kHexMsg, digestHex.substr(0, 40), kRawFile, scratch("rsa.sig"), true);
  EXPECT_EQ(retCode(shortDigest), 0u);
  EXPECT_FALSE(shortDigest["verifyResult"].GetBool());
  EXPECT_EQ(shortDigest["verifyRet"].GetUint(), 0x00050004u);
}

TEST_F(VerifyTest, RawSignErrors) {
  // The signature is over "x", but every row fails before any verification takes place.
  const std::string sig = b64(opensslSign("alice", "-sha256", "x"));
  const struct {
    const char* label;
    std::string cert;
    uint32_t signType;
    uint32_t code;
  } rows[] = {
      {"not a certificate", "AAAAAAAA", kB64Msg, 0xFFFFFFFF},
      {"empty certificate", "", kB64Msg, 0xFFFFFFFF},
      {"P-256 key", certB64("p256"), kB64Msg, 0x21260001},
      {"unknown carrier", certB64("alice"), 0x00010003, 0x21020006},
      {"UTF-8 file", certB64("alice"), 0x00080002, 0x21020007},
  };
  for (const auto& row : rows) {
    const auto a = verifyRaw(row.cert, 0x32, kUtf8Msg, "x", row.signType, sig, false);
    // A refusal carries only retCode and retMsg, with no verifyResult or verifyRet.
    EXPECT_EQ(memberNames(a), "retCode,retMsg,") << row.label;
    EXPECT_EQ(retCode(a), row.code) << row.label;
    // retMsg is the code as eight uppercase hex digits, so 0x21260001 gives "21260001" and
    // 0xFFFFFFFF gives "FFFFFFFF".
    EXPECT_EQ(a["retMsg"].GetString(), fmt::format("{:08X}", row.code)) << row.label;
  }
  // A missing field is the gateway's parameter error, with no answer.
  EXPECT_EQ(core().callU8("/verify/verifyRawSign", R"({"b64cert":"","hashAlg":50})").code, 0x21010002u);
}

// Rows where the certificate names itself as CA are self-signed and verify against themselves.
TEST_F(VerifyTest, CertificatesAgainstTheirIssuers) {
  const struct {
    const char* cert;
    const char* ca;
    uint32_t lastError;
  } rows[] = {
      {"alice", "rsaCa", 0},
      {"bob", "sm2Ca", 0},
      {"rsaCa", "rsaCa", 0},
      {"sm2Ca", "sm2Ca", 0},
      {"alice", "otherCa", 0xFFFFFFFF},  // same issuer name, other key
      {"alice", "sm2Ca", 0xFFFFFFFF},
      {"bob", "rsaCa", 0x00050004},       // RSA keys take no SM3
      {"alice", "p256", 0x00060009},      // the CA's key is not one of ours
      {"p256", "p256", 0xFFFFFFFF},       // ECDSA signature: no code for it
  };
  for (const auto& row : rows) {
    const auto a = verifyCert(certB64(row.cert), certB64(row.ca));
    const std::string label = std::string(row.cert) + " by " + row.ca;
    EXPECT_EQ(memberNames(a), "verifyResult,lastError,retCode,retMsg,") << label;
    // As with signatures, a failed chain check is an answer with retCode 0. The reason goes into
    // lastError.
    EXPECT_EQ(a["verifyResult"].GetBool(), row.lastError == 0) << label;
    EXPECT_EQ(a["lastError"].GetUint(), row.lastError) << label;
    EXPECT_EQ(retCode(a), 0u) << label;
  }
  // openssl agrees on the wrong issuer.
  EXPECT_NE(runShell("openssl verify -CAfile " + shellQuote(pki().pem("otherCa")) + " " +
                     shellQuote(pki().pem("alice"))).status, 0);
  // An empty certificate gives 0x21270001 and an empty CA gives 0x21270002. Garbage with an empty
  // CA still gives 0x21270001, so the certificate is checked before the CA.
  EXPECT_EQ(retCode(verifyCert("", certB64("rsaCa"))), 0x21270001u);
  EXPECT_EQ(retCode(verifyCert(certB64("alice"), "")), 0x21270002u);
  EXPECT_EQ(retCode(verifyCert(b64("garbage!"), "")), 0x21270001u);
}

}  // namespace
}  // namespace sigvale::test
