// The request conventions under the handlers: the answer writer, the text conversions, Base64,
// the data carriers and whole files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "legacy/util/AnswerWriter.h"
#include "legacy/util/Base64.h"
#include "legacy/util/DataCarrier.h"
#include "legacy/util/TextConv.h"
#include "legacy/util/WholeFile.h"
#include "platform/text/Utf.h"
#include "tests/support/TempProfile.h"

using namespace sigvale::legacy;
using sigvale::text::toU16;
using sigvale::test::readFile;
using sigvale::test::TempProfile;
using sigvale::test::writeFile;

namespace {

// text copies size() bytes, so embedded zero bytes survive the comparisons.
BinData bytes(const std::string& s) { return BinData(s.data(), s.size()); }
std::string text(const BinData& b) { return std::string(reinterpret_cast<const char*>(b.data()), b.size()); }

}  // namespace

TEST(LegacyAnswer, EscapingNumbersAndNesting) {
  AnswerWriter w;
  writeStr(w, u"s", std::u16string(u"q\"b\\/\b\t\n\f\r\x01\x1f\x7f é 证") + char16_t(0xD83D) + char16_t(0xDE00));
  // A lone low surrogate is not refused; it becomes U+FFFD, whose UTF-8 bytes are EF BF BD.
  writeStr(w, u"lone", std::u16string(1, char16_t(0xDC00)));
  writeUint(w, u"code", 0xFF000001);
  // writeUint prints unsigned decimal, so static_cast<uint32_t>(-1) appears as 4294967295.
  writeUint(w, u"minusOne", static_cast<uint32_t>(-1));
  // Each call returns the writer, so the nested array and object chain inside the root object that
  // finish closes.
  w.key(u"list").startArray().str(u"a").startObject().key(u"k").boolean(false).endObject().endArray();
  writeRetOk(w);
  EXPECT_EQ(w.finish(),
            "{\"s\":\"q\\\"b\\\\/\\b\\t\\n\\f\\r\\u0001\\u001F\x7f \xC3\xA9 \xE8\xAF\x81\xF0\x9F\x98\x80\","
            "\"lone\":\"\xEF\xBF\xBD\",\"code\":4278190081,\"minusOne\":4294967295,"
            "\"list\":[\"a\",{\"k\":false}],\"retCode\":0,\"retMsg\":\"Success\"}");
  // finish closes whatever is still open, innermost first, so an unclosed array and object still
  // give valid JSON.
  AnswerWriter open;
  open.key(u"a").startArray().startObject();
  EXPECT_EQ(open.finish(), "{\"a\":[{}]}");
  // Under the SAX names, with UTF-8 text, as shared writer templates use it.
  AnswerWriter sax;
  sax.Key("o");
  sax.StartObject();
  sax.Key("n");
  sax.Uint(7);
  sax.Key("t");
  sax.String("\xE8\xAF\x81\x01", 4, true);
  sax.EndObject();
  EXPECT_EQ(sax.finish(), "{\"o\":{\"n\":7,\"t\":\"\xE8\xAF\x81\\u0001\"}}");
}

TEST(LegacyText, Conversions) {
  std::string out;
  std::u16string u;
  // A Chinese PIN in GB2312: 测试 is B2 E2 CA D4.
  ASSERT_TRUE(utf16ToGb2312(u"测试1", out));
  EXPECT_EQ(out, "\xB2\xE2\xCA\xD4" "1");
  // A character GB2312 does not have fails.
  EXPECT_FALSE(utf16ToGb2312(u"€", out));
  // An emoji, given as a surrogate pair, fails the same way.
  EXPECT_FALSE(utf16ToGb2312(u"😀", out));
  ASSERT_TRUE(utf16ToUtf8(u"a证", out));
  EXPECT_EQ(out, "a\xE8\xAF\x81");
  // out is preset to "x" to show that a failed conversion empties the output instead of keeping
  // old text; utf8ToUtf16 does the same to u.
  out = "x";
  EXPECT_FALSE(utf16ToUtf8(std::u16string(1, char16_t(0xD800)), out));
  EXPECT_EQ(out, "");
  EXPECT_TRUE(utf8ToUtf16("\xE8\xAF\x81", u));
  EXPECT_EQ(u, u"证");
  EXPECT_FALSE(utf8ToUtf16("\xFF", u));
  EXPECT_EQ(u, u"");
  EXPECT_TRUE(asciiToUtf16("QUJD", u));
  EXPECT_EQ(u, u"QUJD");
  // asciiToUtf16 refuses any byte from 0x80 up.
  EXPECT_FALSE(asciiToUtf16("\x80", u));
  // An empty input converts successfully to an empty output.
  EXPECT_TRUE(utf16ToGb2312(u"", out));
  EXPECT_EQ(out, "");
}

// Encoding 00 FF 10 20 gives AP8QIA==, and its padding marks a short final group, just as QUI=
// decodes to two bytes.
TEST(LegacyBase64, BlockCodecAndLengthRule) {
  std::string enc;
  ASSERT_TRUE(b64Encode(bytes(std::string("\x00\xFF\x10\x20", 4)), enc));
  EXPECT_EQ(enc, "AP8QIA==");
  const struct {
    const char* in;
    std::string out;
  } rows[] = {
      {"AP8QIA==", std::string("\x00\xFF\x10\x20", 4)},
      {"QUJD", "ABC"},
      {"QUI=", "AB"},
      {"", ""},
      // Not refused: the length rule decides how many bytes are kept, undecoded ones are zero.
      {"QUJ", std::string(2, '\0')},
      {"Q!JD", std::string(3, '\0')},
  };
  // b64Decode returns bytes and no status, so a bad input shows only in its output: QUJ keeps two
  // bytes and Q!JD three.
  for (const auto& r : rows) EXPECT_EQ(text(b64Decode(r.in)), r.out) << r.in;
}

TEST(LegacyCarriers, TextCarrier) {
  // Each type word pairs an encoding in the high half (raw 0x1, Base64 0x2, UTF-8 0x8) with a
  // carrier in the low half (1 text, 2 file). Encoding 0x4 is unknown, and carrier 0 or 3 is
  // refused.
  constexpr uint32_t raw = 0x10001, b64 = 0x20001, utf8 = 0x80001;
  BinData in;
  EXPECT_EQ(parseIn(b64, u"QUJD", in), 0u);
  EXPECT_EQ(text(in), "ABC");
  // Base64 text holding a non-ASCII character fails as a text conversion, not as bad Base64.
  EXPECT_EQ(parseIn(b64, u"QU€D", in), kErrTextConversion);
  EXPECT_EQ(parseIn(utf8, u"签", in), 0u);
  EXPECT_EQ(text(in), "\xE7\xAD\xBE");
  EXPECT_EQ(parseIn(0x40001, u"00", in), kErrUnknownEncoding);
  EXPECT_EQ(parseIn(0x10003, u"x", in), kErrUnknownCarrier);
  EXPECT_EQ(parseIn(0x10000, u"x", in), kErrUnknownCarrier);

  // Raw bytes round-trip through the text carrier, one byte per character.
  const BinData all = [] {
    std::string s;
    for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
    return bytes(s);
  }();
  // param starts as other text so the size check shows that parseOut replaces it rather than
  // appending.
  std::u16string param = u"replaced";
  ASSERT_EQ(parseOut(raw, param, all), 0u);
  EXPECT_EQ(param.size(), 256u);
  ASSERT_EQ(parseIn(raw, param, in), 0u);
  EXPECT_TRUE(in == all);
  // A character above U+00FF cannot stand for one byte, so raw input refuses it.
  EXPECT_EQ(parseIn(raw, u"签", in), kErrTextConversion);

  ASSERT_EQ(parseOut(b64, param, bytes("ABC")), 0u);
  EXPECT_EQ(param, u"QUJD");
  // UTF-8 output stops at the first zero byte, so the eight bytes of "签\0tail" give only 签.
  ASSERT_EQ(parseOut(utf8, param, bytes(std::string("签\0tail", 8))), 0u);
  EXPECT_EQ(param, u"签");
  EXPECT_EQ(parseOut(0x40001, param, bytes("x")), kErrUnknownEncoding);
  EXPECT_EQ(parseOut(0x20000, param, bytes("x")), kErrUnknownCarrier);
}

TEST(LegacyCarriers, FileCarrierAndWholeFiles) {
  TempProfile profile;
  // With carrier 2 the parameter is a path: parseIn reads the file, and parseOut writes it and
  // leaves the path in param unchanged.
  constexpr uint32_t raw = 0x10002, b64 = 0x20002;
  const std::u16string data = toU16(profile.path("data.bin"));
  const std::u16string out = toU16(profile.path("out.b64"));
  writeFile(profile.path("data.bin"), std::string("\x00\x01\x02", 3));
  BinData in;
  EXPECT_EQ(parseIn(raw, data, in), 0u);
  EXPECT_EQ(text(in), std::string("\x00\x01\x02", 3));

  // Base64 files are read up to their first zero byte.
  writeFile(profile.path("text.b64"), std::string("QUJD\0QUJD", 9));
  EXPECT_EQ(parseIn(b64, toU16(profile.path("text.b64")), in), 0u);
  EXPECT_EQ(text(in), "ABC");
  // UTF-8 is refused as an encoding for the file carrier, on input and output alike.
  EXPECT_EQ(parseIn(0x80002, data, in), kErrUnknownEncoding);

  std::u16string param = out;
  ASSERT_EQ(parseOut(b64, param, bytes("ABC")), 0u);
  EXPECT_EQ(param, out);
  EXPECT_EQ(readFile(profile.path("out.b64")), "QUJD");
  // A second write replaces the file's content rather than appending to it.
  ASSERT_EQ(parseOut(raw, param, bytes("xyz")), 0u);
  EXPECT_EQ(readFile(profile.path("out.b64")), "xyz");
  EXPECT_EQ(parseOut(0x80002, param, bytes("x")), kErrUnknownEncoding);

  // The whole-file codes.
  writeFile(profile.path("empty"), "");
  mkdir(profile.path("folder").c_str(), 0700);
  writeFile(profile.path("locked"), "x");
  chmod(profile.path("locked").c_str(), 0);
  // Root ignores file modes, so the unreadable-file case is checked only for other accounts.
  const bool rootIgnoresModes = geteuid() == 0;
  EXPECT_EQ(readWholeFile(toU16(profile.path("missing")), in), kFileMissing);
  // A path below a missing folder counts as missing too, while a folder itself counts as
  // cannot-open.
  EXPECT_EQ(readWholeFile(toU16(profile.path("missing/below")), in), kFileMissing);
  EXPECT_EQ(readWholeFile(toU16(profile.path("empty")), in), kFileEmpty);
  EXPECT_EQ(readWholeFile(toU16(profile.path("folder")), in), kFileCannotOpen);
  if (!rootIgnoresModes) {
    EXPECT_EQ(readWholeFile(toU16(profile.path("locked")), in), kFileCannotOpen);
  }
  // parseIn passes the whole-file code through unchanged.
  EXPECT_EQ(parseIn(raw, toU16(profile.path("missing")), in), kFileMissing);
  EXPECT_EQ(writeWholeFile(toU16(profile.path("new")), BinData()), kFileNothingToWrite);
  EXPECT_EQ(writeWholeFile(toU16(profile.path("folder")), bytes("x")), kFileCannotOpen);
  EXPECT_EQ(writeWholeFile(toU16(profile.path("missing/below")), bytes("x")), kFileCannotOpen);
  // /dev/full opens but fails every write, which yields the short-write code.
  EXPECT_EQ(writeWholeFile(u"/dev/full", bytes("x")), kFileShortWrite);
  EXPECT_EQ(writeWholeFile(toU16(profile.path("new")), bytes("x")), kFileOk);
  EXPECT_EQ(readFile(profile.path("new")), "x");
}
