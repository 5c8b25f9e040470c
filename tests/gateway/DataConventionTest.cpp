// Data sources and sinks: type codes, whole files and the streaming reader and writer.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/gateway/AnswerWriters.h"
#include "core/gateway/DataConvention.h"
#include "core/gateway/DataReader.h"
#include "core/gateway/DataWriter.h"
#include "core/gateway/WholeFile.h"
#include "platform/text/Utf.h"
#include "tests/support/TempProfile.h"

using namespace sigvale;

// Fixture with a temporary profile. path() turns a file name inside that profile into the UTF-16
// parameter the functions take.
class DataConvention : public ::testing::Test {
 protected:
  test::TempProfile profile;
  std::u16string path(const std::string& name) { return text::toU16(profile.path(name)); }
};

// The cases show the type code layout. The high half is the encoding: 1 raw, 2 Base64, 4 hex, 8
// UTF-8. The low half selects message text (1) or a file path (2); 0 and 3 are rejected. Raw
// message text yields the UTF-16 code units, so u"A" becomes "A\0".
TEST_F(DataConvention, InputTable) {
  test::writeFile(profile.path("b64.txt"), "QUJD\n");
  // The hex file decodes to two bytes, so reading stops at the NUL before "junk". The Base64
  // file's trailing newline is ignored.
  test::writeFile(profile.path("hex.txt"), std::string("0a0B\0junk", 9));
  test::writeFile(profile.path("raw.bin"), std::string("\x00\x01", 2));
  test::writeFile(profile.path("empty.bin"), "");
  struct Case {
    uint32_t type;
    std::u16string param;
    uint32_t code;
    std::string bytes;
  } cases[] = {
      {0x00020001, u"QUJD", 0, "ABC"},
      {0x00020001, u"QUJ", 0x21020001, ""},
      {0x00040001, u"0a0B", 0, "\x0a\x0b"},
      {0x00040001, u"0a0", 0x21020003, ""},
      {0x00080001, u"h\u00e9", 0, "h\xC3\xA9"},
      {0x00080001, std::u16string(u"a") + char16_t(0xD800), 0x21020008, ""},
      {0x00010001, u"A", 0, std::string("A\0", 2)},
      {0x00030001, u"QUJD", 0x21020007, ""},
      {0x00010003, u"x", 0x21020006, ""},
      {0x00010000, u"x", 0x21020006, ""},
      {0x00010002, path("raw.bin"), 0, std::string("\x00\x01", 2)},
      {0x00010002, path("missing.bin"), 1, ""},
      {0x00010002, path("empty.bin"), 6, ""},
      {0x00010002, text::toU16(profile.root()), 3, ""},
      {0x00020002, path("b64.txt"), 0, "ABC"},
      {0x00040002, path("hex.txt"), 0, "\x0a\x0b"},
      {0x00080002, path("raw.bin"), 0x21020007, ""},
  };
  for (const auto& c : cases) {
    BinData out;
    EXPECT_EQ(getInputData(c.type, c.param, out), c.code) << std::hex << c.type << " " << text::toU8(c.param);
    // Bytes are compared only for the cases expected to succeed.
    if (c.code == 0) EXPECT_EQ(std::string(out.view()), c.bytes) << std::hex << c.type;
  }
}

// "qwE=" is Base64 of the bytes AB 01. Raw encoding as a message, and UTF-8 as a file, are
// rejected with 0x21020007 and add nothing to the object.
TEST_F(DataConvention, OutputTable) {
  const BinData data("\xAB\x01", 2);
  struct Case {
    uint32_t type;
    uint32_t code;
    std::string answer;  // the whole answer object on success
  } cases[] = {
      {0x00040001, 0, R"({"result":"ab01"})"},
      {0x00020001, 0, R"({"result":"qwE="})"},
      {0x00020003, 0, R"({"result":"qwE="})"},  // any carrier but FILE is MSG
      {0x00010001, 0x21020007, "{}"},
      {0x00080002, 0x21020007, "{}"},
  };
  for (const auto& c : cases) {
    JsonBuffer buf;
    JsonWriter w(buf);
    w.StartObject();
    EXPECT_EQ(writeOutput(w, c.type, path("unused"), data), c.code) << std::hex << c.type;
    w.EndObject();
    EXPECT_EQ(text::toU8(buf.GetString()), c.answer) << std::hex << c.type;
  }

  std::u16string text16;
  // The invalid byte 0xFF does not fail the call. The answer keeps the UTF-8 text before it.
  ASSERT_EQ(outputMsg(0x00080001, BinData("ok\xFFno", 5), text16), 0u);
  EXPECT_EQ(text16, u"ok");  // the well-formed prefix

  // Base64 and hex write the encoded text to the file, while raw writes the bytes themselves.
  for (auto [type, content] : {std::pair<uint32_t, std::string>{0x00010002, "\xAB\x01"},
                               {0x00020002, "qwE="},
                               {0x00040002, "ab01"}}) {
    ASSERT_EQ(outputFile(type, path("out"), data), 0u);
    EXPECT_EQ(test::readFile(profile.path("out")), content);
  }
  // Empty data returns 7 and creates no file at all. A missing parent folder returns 3.
  EXPECT_EQ(outputFile(0x00010002, path("none"), BinData()), 7u);
  EXPECT_FALSE(std::filesystem::exists(profile.path("none")));
  EXPECT_EQ(outputFile(0x00010002, path("no/such/dir/f"), data), 3u);
}

TEST_F(DataConvention, StreamingReaderAndWriterCodes) {
  FileDataWriter w;
  uint32_t n = 0;
  // Writing before open returns 0x02010005, and opening a writer that is already open returns
  // 0x02010001. The reader uses the same pattern with the 0x0101 prefix.
  EXPECT_EQ(w.write(BinData("x"), 1, n), 0x02010005u);
  EXPECT_EQ(w.open(path("no/such/f")), 0x02010003u);
  ASSERT_EQ(w.open(path("s.bin")), 0u);
  EXPECT_EQ(w.open(path("s.bin")), 0x02010001u);
  EXPECT_EQ(w.writeAll(BinData("hello"), n), 0u);
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(w.close(), 0u);

  FileDataReader r;
  uint32_t size = 0;
  EXPECT_EQ(r.remainingSize(size), 0x01010005u);
  EXPECT_EQ(r.open(path("missing")), 0x01010002u);
  ASSERT_EQ(r.open(path("s.bin")), 0u);
  EXPECT_EQ(r.open(path("s.bin")), 0x01010001u);
  // On the five-byte file, seek(-5) leaves all five bytes remaining, which the next two checks
  // confirm.
  ASSERT_EQ(r.seek(-5), 0u);
  ASSERT_EQ(r.remainingSize(size), 0u);
  EXPECT_EQ(size, 5u);
  BinData chunk;
  uint32_t count = 0;
  ASSERT_EQ(r.read(3, chunk, count), 0u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(std::string(chunk.view()), "hel");
  bool eof = true;
  r.isEof(eof);
  EXPECT_FALSE(eof);
  // Asking for 4 bytes with 2 left reports a count of 2. The end-of-file flag only turns true
  // after this short read.
  ASSERT_EQ(r.read(4, chunk, count), 0u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(chunk.len(), 4u);  // the chunk keeps its asked length, zero-filled
  EXPECT_EQ(std::string(chunk.view()), std::string("lo\0\0", 4));
  r.isEof(eof);
  EXPECT_TRUE(eof);
}

TEST_F(DataConvention, WriterReportsShortWrites) {
  FileDataWriter w;
  // /dev/full opens normally but rejects writes. Buffered data may fail only at close, so either
  // code is accepted.
  ASSERT_EQ(w.open(u"/dev/full"), 0u);
  BinData big;
  big.resize(1 << 20);
  big.zero();
  uint32_t n = 0;
  const uint32_t code = w.writeAll(big, n);
  const uint32_t closed = w.close();
  EXPECT_TRUE(code != 0 || closed != 0);
  // writeWholeFile reports the failed write as code 5.
  EXPECT_EQ(writeWholeFile(u"/dev/full", big), 5u);
}
