// The handshake of "/token/token" at fixed times and through the route, its settings, and
// "/skf/listdev" over token providers registered the way vendors do.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <openssl/sha.h>

#include "legacy/handlers/TokenHandshake.h"
#include "legacy/util/HandshakeSecrets.h"
#include "platform/crypto/Providers.h"
#include "platform/registry/Registry.h"
#include "tests/legacy/LegacyCall.h"
#include "tests/support/Shell.h"
#include "tests/support/TempProfile.h"

namespace sigvale::legacy::test {
namespace {

using namespace platform;
using sigvale::test::runProgram;
using sigvale::test::TempProfile;

// Folder of the built programs that the tests launch; SIGVALE_BUILD_DIR must be defined when this
// file is compiled.
const std::string kBin = std::string(SIGVALE_BUILD_DIR) + "/bin/";

// What a client computes, written from the documented rule: rebuild the challenge's time from
// its own (year, month, first day digit) and hash K || time.
std::string clientResponse(const HandshakeSecrets& s, const std::string& challenge, const std::string& clientTime) {
  // For the time "20261213035959" the seed is "2026121", so any client time with that same prefix
  // gives the same response.
  std::string v = clientTime.substr(0, 7);
  for (size_t i = 0; i < 7; ++i) {
    // Hex pair i of the challenge is one byte; inverse maps it back, and XOR with character i of v
    // appends one more character, so after seven rounds v holds 14 characters.
    const auto code = static_cast<uint8_t>(std::stoi(challenge.substr(2 * i, 2), nullptr, 16));
    v.push_back(static_cast<char>(s.inverse[code] ^ static_cast<uint8_t>(v[i])));
  }
  // The hashed message is the decimal constant followed directly by those 14 characters, with no
  // separator.
  const std::string message = s.constant + v;
  uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const uint8_t*>(message.data()), message.size(), digest);
  // The 32-byte digest becomes 64 uppercase hex characters.
  std::string out;
  for (uint8_t b : digest) out += fmt::format("{:02X}", b);  // the server reads either case
  return out;
}

// The fixture expects 0 from ensureHandshakeSecrets and loads the settings into secrets_, which
// the tests use as the server's own copy; profile_ is constructed before SetUp runs.
class Handshake : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ensureHandshakeSecrets(), 0u);
    ASSERT_TRUE(loadHandshakeSecrets(secrets_));
  }
  TempProfile profile_;
  HandshakeSecrets secrets_;
};

TEST_F(Handshake, ResponseHoldsWhileYearMonthAndFirstDayDigitStay) {
  const std::string genTime = "20261213035959";
  const std::string challenge = handshakeChallenge(secrets_, genTime);
  // The challenge is 14 lowercase hex digits, seven bytes, one for each character that
  // clientResponse rebuilds.
  ASSERT_EQ(challenge.size(), 14u);
  EXPECT_EQ(challenge.find_first_not_of("0123456789abcdef"), std::string::npos);
  const std::string response = clientResponse(secrets_, challenge, genTime);

  struct Row {
    const char* verifyTime;
    bool verifies;
  };
  // Only the prefix "2026121" decides: any time from day 10 to day 19 of that month verifies,
  // earlier or later than generation, while a new first day digit (20, 03), month (11) or year
  // (2027) fails.
  const Row rows[] = {
      {"20261213035959", true},  {"20261213040000", true},  {"20261219235959", true},
      {"20261210000000", true},  {"20261220000000", false}, {"20261113035959", false},
      {"20271213035959", false}, {"20261203035959", false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(handshakeVerify(secrets_, challenge, response, r.verifyTime), r.verifies) << r.verifyTime;
  }
  std::string wrong = response;
  // Changing one hex digit inside the response must fail; index 10 falls in byte 5 of the digest.
  wrong[10] = wrong[10] == '0' ? '1' : '0';
  EXPECT_FALSE(handshakeVerify(secrets_, challenge, wrong, genTime));
  EXPECT_FALSE(handshakeVerify(secrets_, challenge, response.substr(0, 62), genTime));  // 31 bytes
  // An empty challenge must give false; an exception would fail the test.
  EXPECT_FALSE(handshakeVerify(secrets_, "", response, genTime));
  // A client with other secrets does not pass.
  HandshakeSecrets other;
  ASSERT_TRUE(makeHandshakeSecrets(other));
  // The test expects freshly made secrets to differ from the stored ones, so their response to the
  // same challenge is rejected.
  EXPECT_FALSE(handshakeVerify(secrets_, challenge, clientResponse(other, challenge, genTime), genTime));
}

TEST_F(Handshake, ThroughTheRoute) {
  // gen takes three empty params and returns the challenge in retStr1, with retStr2 and retStr3
  // empty.
  const auto gen = callRoute(u"/token/token", R"({"method":"gen","param1":"","param2":"","param3":""})");
  const std::string challenge = gen.str("retStr1");
  EXPECT_EQ(gen.text, R"({"retCode":0,"retMsg":"Success","retCode":0,"ret":0,"retStr1":")" + challenge +
                          R"(","retStr2":"","retStr3":""})");
  ASSERT_EQ(challenge.size(), 14u);

  // verify sends the challenge as param1 and the candidate response as param2.
  auto verify = [&](const std::string& response) {
    return callRoute(u"/token/token",
                     fmt::format(R"({{"method":"verify","param1":"{}","param2":"{}","param3":""}})", challenge, response));
  };
  // The response is built from handshakeNow(), so it passes while the clock keeps the same year,
  // month and first day digit between gen and verify.
  const auto ok = verify(clientResponse(secrets_, challenge, handshakeNow()));
  EXPECT_EQ(ok.text, R"({"retCode":0,"retMsg":"Success","retCode":0,"ret":0,"retStr1":"","retStr2":"","retStr3":""})");
  // A failed check still answers retMsg Success with the first retCode 0; only the later retCode
  // and ret become 1.
  EXPECT_EQ(verify(std::string(64, '0')).text,
            R"({"retCode":0,"retMsg":"Success","retCode":1,"ret":1,"retStr1":"","retStr2":"","retStr3":""})");
  // Text that is not hex, even with a non-ASCII character, is a failed check with ret 1, not a bad
  // request.
  EXPECT_EQ(verify("not hex at all, and Ω").doc["ret"].GetUint(), 1u);
  // Method names are matched case-sensitively: "Gen" is unknown and answers 255.
  EXPECT_EQ(callRoute(u"/token/token", R"({"method":"Gen","param1":"","param2":"","param3":""})").text,
            R"({"retCode":0,"retMsg":"Success","retCode":255,"ret":255,"retStr1":"","retStr2":"","retStr3":""})");
  // All three params must be present; without param3 the request itself is bad.
  EXPECT_EQ(callRoute(u"/token/token", R"({"method":"gen","param1":"","param2":""})").status, ReqStatus::BadRequest);
}

TEST_F(Handshake, SettingsAreKeptAndDamageIsRefused) {
  // A second ensureHandshakeSecrets returns 0 and leaves table and constant as they were.
  HandshakeSecrets again;
  ASSERT_EQ(ensureHandshakeSecrets(), 0u);
  ASSERT_TRUE(loadHandshakeSecrets(again));
  EXPECT_EQ(again.table, secrets_.table);
  EXPECT_EQ(again.constant, secrets_.constant);
  // The constant holds only decimal digits.
  EXPECT_EQ(secrets_.constant.find_first_not_of("0123456789"), std::string::npos);

  RegKey key;
  ASSERT_EQ(key.open(HKEY_LOCAL_MACHINE, kHandshakeKey, KEY_ALL_ACCESS), ERROR_SUCCESS);
  auto table = secrets_.table;
  // Copying one entry over another leaves two positions with the same byte, so the table no longer
  // gives each byte a distinct value and loading refuses it.
  table[0] = table[1];  // no longer a permutation
  ASSERT_EQ(key.setBinary(u"Table", table.data(), table.size()), ERROR_SUCCESS);
  EXPECT_FALSE(loadHandshakeSecrets(again));
  // Damaged settings are not silently replaced, and nothing verifies with them.
  ASSERT_EQ(ensureHandshakeSecrets(), 0u);
  EXPECT_FALSE(loadHandshakeSecrets(again));
  // With settings that do not load, gen answers ret 1 instead of a challenge.
  EXPECT_EQ(callRoute(u"/token/token", R"({"method":"gen","param1":"","param2":"","param3":""})").doc["ret"].GetUint(),
            1u);

  // Restoring the table alone is not enough when Constant is "12345"; the next test shows a
  // sixteen-digit constant accepted.
  ASSERT_EQ(key.setBinary(u"Table", secrets_.table.data(), secrets_.table.size()), ERROR_SUCCESS);
  ASSERT_EQ(key.setString(u"Constant", u"12345"), ERROR_SUCCESS);
  EXPECT_FALSE(loadHandshakeSecrets(again));
}

// A fresh TempProfile has no settings; per-user registration creates them, and a later -regserver
// registration keeps table, inverse and constant unchanged.
TEST(HandshakeSettings, RegistrationCreatesThemOnce) {
  TempProfile profile;
  HandshakeSecrets s;
  EXPECT_FALSE(loadHandshakeSecrets(s));
  ASSERT_EQ(runProgram(kBin + "LumSigvale", {"/RegServerPerUser"}), 0);
  ASSERT_TRUE(loadHandshakeSecrets(s));
  ASSERT_EQ(runProgram(kBin + "LumSigvale", {"-regserver"}), 0);
  HandshakeSecrets after;
  ASSERT_TRUE(loadHandshakeSecrets(after));
  EXPECT_EQ(after.table, s.table);
  EXPECT_EQ(after.inverse, s.inverse);
  EXPECT_EQ(after.constant, s.constant);
}

// Only InverseTable and Constant are written beforehand; ensureHandshakeSecrets keeps both and
// fills in Table, which must equal the table made together with that inverse.
TEST(HandshakeSettings, ValuesGivenBeforeRegistrationAreKeptAndCompleted) {
  TempProfile profile;
  HandshakeSecrets given;
  ASSERT_TRUE(makeHandshakeSecrets(given));
  {
    RegKey key;
    ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, kHandshakeKey), ERROR_SUCCESS);
    ASSERT_EQ(key.setBinary(u"InverseTable", given.inverse.data(), given.inverse.size()), ERROR_SUCCESS);
    ASSERT_EQ(key.setString(u"Constant", u"0123456789012345"), ERROR_SUCCESS);
  }
  ASSERT_EQ(ensureHandshakeSecrets(), 0u);
  HandshakeSecrets s;
  ASSERT_TRUE(loadHandshakeSecrets(s));
  EXPECT_EQ(s.table, given.table);
  EXPECT_EQ(s.inverse, given.inverse);
  EXPECT_EQ(s.constant, "0123456789012345");
}

// SetUp creates two soft tokens with serials SN-A-0001 and SN-B-0002, the same PINs and 1000 KDF
// iterations, through the softskf-tool program.
class ListDevRoute : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(runProgram(kBin + "softskf-tool", {"init", "--token", "tokA", "--serial", "SN-A-0001", "--label", "A",
                                                  "--user-pin", "11111111", "--so-pin", "12345678", "--kdf-iterations",
                                                  "1000"}),
              0);
    ASSERT_EQ(runProgram(kBin + "softskf-tool", {"init", "--token", "tokB", "--serial", "SN-B-0002", "--label", "B",
                                                  "--user-pin", "11111111", "--so-pin", "12345678", "--kdf-iterations",
                                                  "1000"}),
              0);
  }
  // A token provider written as vendors do, with the library under one or both value names.
  void addProvider(const std::u16string& name, const std::vector<std::pair<std::u16string, std::string>>& values) {
    RegKey k;
    // Each provider is a subkey of kProviderRoot under the given name, holding Type 1 and one
    // string value per pair.
    ASSERT_EQ(k.create(HKEY_LOCAL_MACHINE, std::u16string(kProviderRoot) + u"\\" + name), ERROR_SUCCESS);
    k.setDword(u"Type", 1);
    // Paths are written as UTF-16 strings.
    for (const auto& [value, path] : values) k.setString(value, text::toU16(path));
  }
  TempProfile profile_;
  const std::string lib_ = kBin + "softskf.so";
};

TEST_F(ListDevRoute, SerialNumbersOfTheTokensOfEveryProvider) {
  // bogus names a file in the profile that is never created, so loading it fails.
  const std::string bogus = profile_.path("missing-skf.so");
  // "SKFImage Path" wins over "SKFImagePath"; a library that does not load is passed over.
  addProvider(u"A Token CSP", {{u"SKFImage Path", lib_}, {u"SKFImagePath", bogus}});
  // B has only a library that fails to load and C has no SKF library value, so neither adds
  // devices.
  addProvider(u"B Broken CSP", {{u"SKFImagePath", bogus}});
  addProvider(u"C Plain CSP", {{u"Image Path", "builtin:rsa"}});
  const std::string params = R"({"mode":0,"b64Cert":""})";
  const std::string both = R"({"devlist":["SN-A-0001","SN-B-0002"],"retCode":0,"retMsg":"Success"})";
  // With one working provider each serial appears once.
  EXPECT_EQ(callRoute(u"/skf/listdev", params).text, both);

  // D names the working library only under the losing value name, so it adds nothing and the list
  // is unchanged.
  addProvider(u"D Token CSP", {{u"SKFImage Path", bogus}, {u"SKFImagePath", lib_}});
  EXPECT_EQ(callRoute(u"/skf/listdev", params).text, both);
  // E loads the same library again; the list is not deduplicated, so both serials appear a second
  // time after A's.
  addProvider(u"E Token CSP", {{u"SKFImagePath", lib_}});
  EXPECT_EQ(callRoute(u"/skf/listdev", params).text,
            R"({"devlist":["SN-A-0001","SN-B-0002","SN-A-0001","SN-B-0002"],"retCode":0,"retMsg":"Success"})");

  // With a non-empty b64Cert the answer is an empty list, still with retCode 0.
  EXPECT_EQ(callRoute(u"/skf/listdev", R"({"mode":0,"b64Cert":"MIIB"})").text,
            R"({"devlist":[],"retCode":0,"retMsg":"Success"})");
  // mode must be a JSON number; the string "0" makes the request bad.
  EXPECT_EQ(callRoute(u"/skf/listdev", R"({"mode":"0","b64Cert":""})").status, ReqStatus::BadRequest);
}

}  // namespace
}  // namespace sigvale::legacy::test
