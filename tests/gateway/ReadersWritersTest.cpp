// Request field readers and answer writers.
#include <gtest/gtest.h>

#include "core/gateway/AnswerWriters.h"
#include "core/gateway/RequestReaders.h"
#include "platform/text/Utf.h"

using namespace sigvale;

namespace {
JsonDoc parse(const std::string& json) {
  JsonDoc doc;
  doc.Parse(text::toU16(json).c_str());
  return doc;
}
}  // namespace

// The table pins the reader's rule: only a JSON integer from 0 to 4294967295 is taken. A negative
// value, a fraction, a whole number written as 1.0 or 1e2, a string, a key that differs in case
// and 4294967296 are all refused. With a duplicate key, the first member wins.
TEST(Readers, UintAcceptsOnlyUnsigned32Integers) {
  struct Case {
    const char* json;
    bool ok;
    uint32_t value;
  } cases[] = {
      {R"({"hashAlg":4294967295})", true, 4294967295u},
      {R"({"hashAlg":0})", true, 0},
      {R"({"hashAlg":-1})", false, 0},
      {R"({"hashAlg":1.5})", false, 0},
      {R"({"hashAlg":1.0})", false, 0},
      {R"({"hashAlg":1e2})", false, 0},
      {R"({"hashAlg":4294967296})", false, 0},
      {R"({"hashAlg":"16"})", false, 0},
      {R"({"HashAlg":1})", false, 0},
      {R"({"hashAlg":7,"hashAlg":9})", true, 7},
  };
  for (const auto& c : cases) {
    // 12345 is a value no case yields, so a refused read that touched the output would show up in
    // the next check.
    uint32_t v = 12345;
    EXPECT_EQ(readUint(parse(c.json), u"hashAlg", v), c.ok) << c.json;
    EXPECT_EQ(v, c.ok ? c.value : 12345u) << c.json;  // refusal leaves the member unchanged
  }
}

TEST(Readers, BoolStrListAndB64) {
  bool b = false;
  // readBool refuses a number, even 0, and leaves b false; only a JSON boolean is read.
  EXPECT_FALSE(readBool(parse(R"({"plainIsHash":0})"), u"plainIsHash", b));
  EXPECT_TRUE(readBool(parse(R"({"plainIsHash":true})"), u"plainIsHash", b));
  EXPECT_TRUE(b);

  std::vector<std::u16string> list;
  EXPECT_TRUE(readStrList(parse(R"({"l":[]})"), u"l", list));
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(readStrList(parse(R"({"l":["My","Root"]})"), u"l", list));
  EXPECT_EQ(list, (std::vector<std::u16string>{u"My", u"Root"}));
  // A list with a non-string element is refused, and list keeps its two earlier entries, so a
  // refused read does not clear the output.
  EXPECT_FALSE(readStrList(parse(R"({"l":["My",1]})"), u"l", list));
  EXPECT_EQ(list.size(), 2u);

  std::u16string s;
  EXPECT_TRUE(readStr(parse(R"({"s":"ab\u0000cd"})"), u"s", s));
  EXPECT_EQ(s, u"ab");

  struct Case {
    const char* json;
    bool ok;
    uint32_t len;
  } b64[] = {
      {R"({"b64cert":""})", true, 0},
      {R"({"b64cert":"QUJ"})", true, 0},  // three characters or fewer: empty
      {R"({"b64cert":"QUJD"})", true, 3},
      {R"({"b64cert":"QU*D"})", false, 0},
      {R"({"b64cert":5})", false, 0},
  };
  // Each case gets a fresh BinData, so length 0 after a failure shows nothing was kept. Four
  // characters give three bytes, while a character outside the alphabet or a non-string value is
  // refused.
  for (const auto& c : b64) {
    BinData d;
    EXPECT_EQ(readB64(parse(c.json), u"b64cert", d), c.ok) << c.json;
    EXPECT_EQ(d.len(), c.len) << c.json;
  }
}

TEST(Writers, EnvelopeAndCodes) {
  JsonBuffer buf;
  JsonWriter w(buf);
  w.StartObject();
  // writeError writes two members: retCode in decimal (0x21020007 = 553779207) and retMsg as eight
  // upper-case hex digits.
  writeError(w, 0x21020007);
  w.EndObject();
  EXPECT_EQ(text::toU8(buf.GetString()), R"({"retCode":553779207,"retMsg":"21020007"})");

  JsonBuffer buf2;
  JsonWriter w2(buf2);
  w2.StartObject();
  writeStr(w2, u"s", u"a\"\\\n\u4E2D");
  writeBool(w2, u"b", false);
  writeError(w2, 0xFFFFFFFF);
  w2.EndObject();
  EXPECT_EQ(text::toU8(buf2.GetString()),
            "{\"s\":\"a\\\"\\\\\\n\xE4\xB8\xAD\",\"b\":false,\"retCode\":4294967295,\"retMsg\":\"FFFFFFFF\"}");
}
