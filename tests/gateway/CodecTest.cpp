// UTF, Base64 and hexadecimal codecs.
#include <gtest/gtest.h>

#include "core/gateway/Base64.h"
#include "core/gateway/Hex.h"
#include "platform/text/Utf.h"

using namespace sigvale;

// On ill-formed input the call returns false and out keeps what was decoded before the first bad
// sequence. For example, "ab\xC0\xAF" yields u"ab".
TEST(Utf, Utf8ToUtf16KeepsPrefixAndReportsIllFormed) {
  struct Case {
    std::string in;
    bool ok;
    std::u16string out;
  } cases[] = {
      {"", true, u""},
      {"abc", true, u"abc"},
      {"\xE4\xB8\xAD", true, u"\u4E2D"},
      {"\xF0\x9F\x98\x80", true, u"\U0001F600"},
      {"ab\xC0\xAF", false, u"ab"},          // overlong
      {"ab\xED\xA0\x80z", false, u"ab"},      // surrogate code point
      {"a\xF4\x90\x80\x80", false, u"a"},     // above U+10FFFF
      {"a\xE4\xB8", false, u"a"},             // truncated
      {"a\x80", false, u"a"},                 // stray continuation
  };
  for (const auto& c : cases) {
    // A fresh output for each case, so the prefix check sees only this call's result.
    std::u16string out;
    EXPECT_EQ(text::utf8ToUtf16(c.in, out), c.ok) << c.in;
    EXPECT_EQ(out, c.out) << c.in;
  }
}

TEST(Utf, Utf16ToUtf8HandlesPairsAndLoneSurrogates) {
  std::string out;
  EXPECT_TRUE(text::utf16ToUtf8(u"\U0001F600", out));
  EXPECT_EQ(out, "\xF0\x9F\x98\x80");
  // A lone low surrogate, or a high surrogate at the end or followed by a non-surrogate, stops the
  // conversion. out keeps the text before it.
  EXPECT_FALSE(text::utf16ToUtf8(std::u16string(u"a") + char16_t(0xDC00) + u"b", out));
  EXPECT_EQ(out, "a");
  EXPECT_FALSE(text::utf16ToUtf8(std::u16string(u"ab") + char16_t(0xD800), out));
  EXPECT_EQ(out, "ab");
  EXPECT_FALSE(text::utf16ToUtf8(std::u16string(u"x") + char16_t(0xD800) + u"y", out));
  EXPECT_EQ(out, "x");
}

TEST(Base64, EncodeDecodeRules) {
  // Output is padded to a multiple of four characters: one byte "A" becomes "QQ==".
  EXPECT_EQ(b64Encode("", 0), "");
  EXPECT_EQ(b64Encode("ABC", 3), "QUJD");
  EXPECT_EQ(b64Encode("A", 1), "QQ==");

  struct Case {
    std::string text;
    bool ok;
    std::string bytes;
  } cases[] = {
      {"", true, ""},
      {"QUJD", true, "ABC"},
      {"QQ==", true, "A"},
      {"QUI=", true, "AB"},
      {"  QUJD", true, "ABC"},      // leading white space skipped
      {"QUJD\r\n", true, "ABC"},     // trailing line end ignored
      {"QUJ", false, ""},            // not a multiple of four
      {"QU*D", false, ""},           // outside the alphabet
  };
  // Bytes are compared only for the cases expected to succeed. The output of a failing decode is
  // not checked.
  for (const auto& c : cases) {
    BinData out;
    EXPECT_EQ(b64Decode(c.text, out), c.ok) << c.text;
    if (c.ok) EXPECT_EQ(std::string(out.view()), c.bytes) << c.text;
  }
}

// Hex digits are accepted in either case. An odd digit count fails and leaves out empty, and empty
// text succeeds with empty data.
TEST(Hex, EncodeAndLenientDecode) {
  const unsigned char bytes[] = {0xAB, 0x01};
  EXPECT_EQ(hexEncode(bytes, 2), "ab01");
  BinData out;
  ASSERT_TRUE(hexDecode("0a0B", out));
  EXPECT_TRUE(out.equals("\x0a\x0b", 2));
  EXPECT_FALSE(hexDecode("abc", out));
  EXPECT_EQ(out.len(), 0u);
  ASSERT_TRUE(hexDecode("", out));
  EXPECT_EQ(out.len(), 0u);
}

TEST(BinData, Operations) {
  BinData d("abc");
  // Shrinking keeps the prefix, and growing keeps the existing bytes.
  ASSERT_TRUE(d.resize(2));
  EXPECT_TRUE(d.equals("ab", 2));
  ASSERT_TRUE(d.resize(4));
  EXPECT_EQ(d.buf()[0], 'a');
  // After resize(3) the buffer is "ab" plus one more byte, so reversing moves 'a' to index 2.
  d.resize(3);
  d.reverse();
  EXPECT_EQ(d.buf()[2], 'a');
  BinData copy(d);
  EXPECT_TRUE(copy.equals(d));
  copy.zero();
  EXPECT_FALSE(copy.equals(d));
  BinData empty;
  EXPECT_FALSE(empty.equals(BinData()));  // null never equals
  d.clear();
  // clear releases the buffer, so buf() is null afterwards.
  EXPECT_EQ(d.buf(), nullptr);
}
