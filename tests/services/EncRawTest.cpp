// "/enc/encRaw": what the route encrypts to a certificate, the openssl command decrypts with the
// certificate's key.
#include <fmt/format.h>

#include "core/gateway/Base64.h"
#include "core/gateway/Hex.h"
#include "tests/services/ServiceFixture.h"
#include "tests/support/Shell.h"

namespace sigvale::test {
namespace {

class EncRawTest : public ServiceFixture {
 protected:
  rapidjson::Document encRaw(const std::string& cert, uint32_t inType, const std::string& in, uint32_t outType,
                             const std::string& out) {
    // Builds the JSON by text formatting without escaping, so cert, in and out must not contain
    // quotes or backslashes.
    return call("/enc/encRaw", fmt::format(R"({{"b64cert":"{}","inType":{},"inParam":"{}","outType":{},"outParam":"{}"}})",
                                           cert, inType, in, outType, out));
  }

  // Decrypts with the command-line tool and the holder's private key. It always writes to the same
  // scratch file, so each call overwrites the previous result.
  std::string opensslDecrypt(const std::string& keyOwner, const std::string& cipherFile) {
    const std::string plain = scratch("decrypted.bin");
    mustRun("openssl pkeyutl -decrypt -inkey " + shellQuote(pki().key(keyOwner)) + " -in " + shellQuote(cipherFile) +
            " -out " + shellQuote(plain));
    return readFile(plain);
  }

  // Decodes the result as hex or Base64 according to the flag, then writes the bytes to a scratch
  // file so the command can read them.
  std::string decryptAnswer(const std::string& keyOwner, const rapidjson::Document& a, bool hex) {
    BinData cipher;
    const std::string text = a["result"].GetString();
    EXPECT_TRUE(hex ? hexDecode(text, cipher) : b64Decode(text, cipher));
    writeFile(scratch("cipher.bin"), std::string(cipher.view()));
    return opensslDecrypt(keyOwner, scratch("cipher.bin"));
  }
};

constexpr uint32_t kUtf8Msg = 0x00080001;

TEST_F(EncRawTest, OpensslDecryptsWhatTheRouteEncrypts) {
  const std::string message = "a secret for the certificate holder";
  for (const char* holder : {"alice", "bob"}) {
    const auto b64Answer = encRaw(certB64(holder), kUtf8Msg, message, 0x00020001, "");
    ASSERT_EQ(retCode(b64Answer), 0u) << holder;
    EXPECT_EQ(decryptAnswer(holder, b64Answer, false), message) << holder;

    const auto hexAnswer = encRaw(certB64(holder), kUtf8Msg, message, 0x00040001, "");
    ASSERT_EQ(retCode(hexAnswer), 0u) << holder;
    EXPECT_EQ(decryptAnswer(holder, hexAnswer, true), message) << holder;
    // Fresh randomness each time: the same message never gives the same cipher text.
    EXPECT_STRNE(hexAnswer["result"].GetString(),
                 encRaw(certB64(holder), kUtf8Msg, message, 0x00040001, "")["result"].GetString());

    const std::string outFile = scratch(std::string(holder) + ".cipher");
    // For this output type, the cipher text goes to the file named in outParam, and the answer
    // reports that path back.
    const auto fileAnswer = encRaw(certB64(holder), kUtf8Msg, message, 0x00010002, outFile);
    ASSERT_EQ(retCode(fileAnswer), 0u) << holder;
    EXPECT_EQ(std::string(fileAnswer["outputFilePath"].GetString()), outFile);
    EXPECT_EQ(opensslDecrypt(holder, outFile), message) << holder;
  }
}

TEST_F(EncRawTest, Sm2CipherTextIsTheDerSm2CipherStructure) {
  // A three-byte message, so the cipher's own OCTET STRING is 3 bytes long.
  const auto a = encRaw(certB64("bob"), kUtf8Msg, "abc", 0x00020001, "");
  BinData cipher;
  ASSERT_TRUE(b64Decode(a["result"].GetString(), cipher));
  writeFile(scratch("sm2.der"), std::string(cipher.view()));
  const std::string parsed = mustRun("openssl asn1parse -inform DER -in " + shellQuote(scratch("sm2.der")));
  // SEQUENCE { INTEGER x, INTEGER y, OCTET STRING C3 (32), OCTET STRING C2 (3) }
  EXPECT_NE(parsed.find("prim: INTEGER"), std::string::npos) << parsed;
  // asn1parse prints the length padded to width four, so the search text has to match that spacing
  // exactly.
  EXPECT_NE(parsed.find("l=  32 prim: OCTET STRING"), std::string::npos) << parsed;
  EXPECT_NE(parsed.find("l=   3 prim: OCTET STRING"), std::string::npos) << parsed;
}

TEST_F(EncRawTest, Errors) {
  const struct {
    const char* label;
    std::string cert;
    uint32_t inType;
    std::string in;
    uint32_t outType;
    uint32_t code;
  } rows[] = {
      // The certificate is checked before any input is read.
      {"empty certificate", "", 0x00010003, "x", 0x00020001, 0xFFFFFFFF},
      {"P-256 key", certB64("p256"), kUtf8Msg, "x", 0x00020001, 0x21230001},
      {"raw message output", certB64("alice"), kUtf8Msg, "x", 0x00010001, 0x21020007},
      {"UTF-8 file output", certB64("alice"), kUtf8Msg, "x", 0x00080002, 0x21020007},
      {"bad Base64 input", certB64("alice"), 0x00020001, "!!!!", 0x00020001, 0x21020001},
      {"input file missing", certB64("alice"), 0x00010002, scratch("absent"), 0x00020001, 1},
      {"longer than the RSA modulus allows", certB64("alice"), kUtf8Msg, std::string(300, 'x'), 0x00020001,
       0xFFFFFFFF},
  };
  for (const auto& row : rows) {
    // Every row names an output file, even where the output type does not use one.
    const auto a = encRaw(row.cert, row.inType, row.in, row.outType, scratch("never-written"));
    EXPECT_EQ(retCode(a), row.code) << row.label;
    // No failing case may return a partial result.
    EXPECT_FALSE(a.HasMember("result")) << row.label;
  }
}

}  // namespace
}  // namespace sigvale::test
