// "/rand/rand" through the exports.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "tests/support/CoreClient.h"
#include "tests/support/TempProfile.h"

namespace {

// Checks the gateway code, retCode, retMsg and the member count on every answer, then returns only
// the base64 random text.
std::string randText(const sigvale::test::CoreClient& core, const std::string& params) {
  const auto a = core.callU8("/rand/rand", params);
  EXPECT_EQ(a.code, 0u) << params;
  rapidjson::Document doc;
  doc.Parse(a.json.c_str());
  EXPECT_TRUE(doc.IsObject()) << a.json;
  EXPECT_EQ(doc["retCode"].GetUint(), 0u);
  EXPECT_STREQ(doc["retMsg"].GetString(), "success");
  // Three members: retCode, retMsg and rand.
  EXPECT_EQ(doc.MemberCount(), 3u);
  return doc["rand"].GetString();
}

}  // namespace

TEST(Rand, LengthsAndEncoding) {
  sigvale::test::TempProfile profile;
  sigvale::test::CoreClient core;
  // Base64 length is 4 × ceil(n / 3). For 16 bytes that is 24 characters, and 16 mod 3 = 1 leaves
  // two "=" signs. For 32 bytes it is 44 characters, and 32 mod 3 = 2 leaves one "=". 16777217 is
  // 2^24 + 1.
  struct Case {
    const char* params;
    size_t chars;
    const char* tail;
  } cases[] = {
      {R"({"byteLen":0})", 0, ""},
      {R"({"byteLen":16})", 24, "=="},
      {R"({"byteLen":32})", 44, "="},
      {R"({"byteLen":4294967295})", 0, ""},  // beyond the cap: no buffer, empty answer
      {R"({"byteLen":16777217})", 0, ""},
  };
  for (const auto& c : cases) {
    const std::string r = randText(core, c.params);
    EXPECT_EQ(r.size(), c.chars) << c.params;
    // When the tail is empty, substr starts at r.size() and yields "", so this check passes
    // trivially for the empty rows.
    EXPECT_EQ(r.substr(r.size() - std::string(c.tail).size()), c.tail) << c.params;
  }
  // Two separate 16-byte draws being equal would be a sign of repeated output, not chance.
  EXPECT_NE(randText(core, R"({"byteLen":16})"), randText(core, R"({"byteLen":16})"));
  // byteLen as a string is refused with the same gateway code the verify tests get for missing
  // fields.
  EXPECT_EQ(core.callU8("/rand/rand", R"({"byteLen":"16"})").code, 0x21010002u);
}
