// SymmUtil against OpenSSL's own ciphers, its argument checks, padding failures and the streams.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/gateway/DataReader.h"
#include "core/gateway/DataWriter.h"
#include "core/gateway/ResultCodes.h"
#include "core/pki/OpenSslProviders.h"
#include "core/pki/SymmUtil.h"
#include "sm/Sm4.h"
#include <openssl/objects.h>
#include "platform/text/Utf.h"
#include "tests/sm/OsslHelpers.h"
#include "tests/support/TempProfile.h"

namespace sigvale {
namespace {

using test::Bytes;

// Convert between the test's byte vectors and BinData, so OpenSSL oracle results and SymmUtil
// results compare directly.
BinData bin(const Bytes& b) { return BinData(b.data(), uint32_t(b.size())); }
Bytes bytes(const BinData& b) { return Bytes(b.buf(), b.buf() + b.len()); }

// One cipher code, the OpenSSL cipher name used as the oracle, and the key and IV lengths it
// takes. An IV length of 0 means no IV.
struct CipherRow {
  uint32_t code;
  const char* ossl;
  size_t keyLen, ivLen;
};
const CipherRow kCiphers[] = {{0x41, "SM4-ECB", 16, 0},       {0x42, "SM4-ECB", 16, 0},
                              {0x43, "DES-CBC", 8, 8},        {0x44, "DES-EDE3-CBC", 24, 8},
                              {0x45, "AES-128-CBC", 16, 16},  {0x46, "RC4", 16, 0}};

class SymmUtilTest : public ::testing::Test {
 protected:
  // Every test depends on ensureLegacyProviders succeeding first; if it fails, the test stops
  // here.
  void SetUp() override { ASSERT_TRUE(ensureLegacyProviders()); }
};

TEST_F(SymmUtilTest, EveryCipherMatchesOpenSslAndRoundTrips) {
  for (const CipherRow& c : kCiphers) {
    EXPECT_EQ(SymmUtil::keyLen(c.code), int(c.keyLen)) << c.ossl;
    // The lengths straddle the 16-byte block boundary, so padding of empty, partial and whole
    // blocks is compared with OpenSSL for each cipher.
    for (size_t len : {0, 1, 15, 16, 17, 1000}) {
      const Bytes key = test::randomBytes(c.keyLen), iv = test::randomBytes(c.ivLen);
      const Bytes plain = test::randomBytes(len);
      Bytes want;
      ASSERT_TRUE(test::osslCipher(c.ossl, key, iv, plain, true, want)) << c.ossl;
      BinData got, back;
      ASSERT_EQ(SymmUtil::encrypt(bin(key), bin(iv), bin(plain), got, c.code), rc::kOk) << c.ossl;
      EXPECT_EQ(bytes(got), want) << c.ossl << " " << len;
      ASSERT_EQ(SymmUtil::decrypt(bin(key), bin(iv), got, back, c.code), rc::kOk) << c.ossl;
      EXPECT_EQ(bytes(back), plain) << c.ossl << " " << len;
    }
  }
}

TEST_F(SymmUtilTest, Sm4IgnoresTheIvAndPadsAFullBlock) {
  const Bytes key = test::randomBytes(16), block = test::randomBytes(16);
  Bytes twice = block;
  twice.insert(twice.end(), block.begin(), block.end());
  BinData a, b;
  // The random IV given with 0x41 and the empty one given with 0x42 must produce equal output, so
  // SM4-ECB uses no IV. The 32 input bytes become 48: two blocks plus a whole padding block.
  ASSERT_EQ(SymmUtil::encrypt(bin(key), bin(test::randomBytes(16)), bin(twice), a, 0x41), rc::kOk);
  ASSERT_EQ(SymmUtil::encrypt(bin(key), BinData(), bin(twice), b, 0x42), rc::kOk);
  EXPECT_TRUE(a.equals(b));
  ASSERT_EQ(a.len(), 48u);
  EXPECT_TRUE(std::equal(a.buf(), a.buf() + 16, a.buf() + 16));  // ECB: same block, same output
  BinData one;
  ASSERT_EQ(SymmUtil::encrypt(bin(key), BinData(), bin(block), one, 0x41), rc::kOk);
  EXPECT_EQ(one.len(), 32u);
}

TEST_F(SymmUtilTest, LongKeysAreCutAndShortOnesRefused) {
  const Bytes key24 = test::randomBytes(24), iv = test::randomBytes(16), plain = test::randomBytes(40);
  BinData full, cut;
  // A 24-byte key for AES-128 gives the same output as its first 16 bytes, so the extra key bytes
  // are dropped.
  ASSERT_EQ(SymmUtil::encrypt(bin(key24), bin(iv), bin(plain), full, 0x45), rc::kOk);
  ASSERT_EQ(SymmUtil::encrypt(bin(Bytes(key24.begin(), key24.begin() + 16)), bin(iv), bin(plain), cut, 0x45),
            rc::kOk);
  EXPECT_TRUE(full.equals(cut));

  struct Row {
    uint32_t code;
    size_t key, iv;
    uint32_t expected;
  };
  // Each short row falls below its table entry: 16 of 24 key bytes for DES-EDE3, a 15-byte AES IV,
  // a 15-byte SM4 key and a 7-byte DES IV. Codes 0x47, 0x49, 0x81 and 0x8F must give
  // kSymmNoCipher, and 0x40, 0x50, 0x90 and 0 must give kSymmBadCode. Encrypt and decrypt must
  // agree on each row.
  for (const Row& r : {Row{0x44, 16, 8, rc::kSymmShortKeyOrIv}, Row{0x45, 16, 15, rc::kSymmShortKeyOrIv},
                       Row{0x41, 15, 0, rc::kSymmShortKeyOrIv}, Row{0x43, 8, 7, rc::kSymmShortKeyOrIv},
                       Row{0x47, 16, 16, rc::kSymmNoCipher}, Row{0x49, 16, 16, rc::kSymmNoCipher},
                       Row{0x81, 16, 16, rc::kSymmNoCipher}, Row{0x8F, 16, 16, rc::kSymmNoCipher},
                       Row{0x50, 16, 16, rc::kSymmBadCode}, Row{0x40, 16, 16, rc::kSymmBadCode},
                       Row{0x90, 16, 16, rc::kSymmBadCode}, Row{0, 16, 16, rc::kSymmBadCode}}) {
    BinData out;
    // Bytes(r.key, 1) is r.key bytes of value 1. Only the lengths matter here, not the contents.
    EXPECT_EQ(SymmUtil::encrypt(bin(Bytes(r.key, 1)), bin(Bytes(r.iv, 2)), bin(plain), out, r.code), r.expected)
        << std::hex << r.code;
    EXPECT_EQ(SymmUtil::decrypt(bin(Bytes(r.key, 1)), bin(Bytes(r.iv, 2)), bin(plain), out, r.code), r.expected)
        << std::hex << r.code;
  }
  EXPECT_EQ(SymmUtil::keyLen(0x47), -1);
  EXPECT_STREQ(SymmUtil::cipherOid(0x41), "1.2.156.10197.1.104");
  EXPECT_STREQ(SymmUtil::cipherOid(0x47), "");
  ASSERT_NE(SymmUtil::sm4Object(), nullptr);
  char text[64];
  // The last argument 1 makes OBJ_obj2txt print the numeric form, so it can be compared with the
  // cipherOid string.
  OBJ_obj2txt(text, sizeof text, SymmUtil::sm4Object(), 1);
  EXPECT_STREQ(text, "1.2.156.10197.1.104");
}

TEST_F(SymmUtilTest, BadFinalBlockIsAnError) {
  // A block whose decryption ends in 0x00 can never unpad.
  const Bytes key(16, 0x11);
  // The block is encrypted with the raw SM4 block function, so the ciphertext carries no padding
  // block. The failed decrypt must also leave out empty.
  Bytes plain(16, 0x5A);
  plain[15] = 0x00;
  sm::Sm4Key k;
  sm::sm4SetEncryptKey(k, key.data());
  Bytes cipher(16);
  sm::sm4Block(k, plain.data(), cipher.data());
  BinData out;
  EXPECT_EQ(SymmUtil::decrypt(bin(key), BinData(), bin(cipher), out, 0x41), rc::kSymmBadFinalBlock);
  EXPECT_TRUE(out.empty());
  // Truncated ciphertext of a block cipher.
  BinData good;
  ASSERT_EQ(SymmUtil::encrypt(bin(key), bin(Bytes(16, 3)), bin(test::randomBytes(40)), good, 0x45), rc::kOk);
  // 40 bytes encrypt to 48. Dropping one leaves 47, which is not a multiple of the 16-byte AES
  // block.
  EXPECT_EQ(SymmUtil::decrypt(bin(key), bin(Bytes(16, 3)), BinData(good.buf(), good.len() - 1), out, 0x45),
            rc::kSymmBadFinalBlock);
}

// ---- streams ----------------------------------------------------------------------------------

// In-memory source with the end-of-file semantics of a C stream; can fail a given read.
class MemReader final : public IDataReader {
 public:
  // failRead is the zero-based index of the read call that fails; -1 never matches.
  explicit MemReader(Bytes data, int failRead = -1) : data_(std::move(data)), failRead_(failRead) {}
  uint32_t remainingSize(uint32_t& s) override { s = uint32_t(data_.size() - pos_); return 0; }
  // Negative positions clamp to 0 and positions past the end clamp to the size. Seeking clears
  // end-of-file.
  uint32_t seek(int32_t p) override { pos_ = std::min(size_t(std::max(p, 0)), data_.size()); eof_ = false; return 0; }
  uint32_t tell(uint32_t& p) override { p = uint32_t(pos_); return 0; }
  uint32_t isEof(bool& e) override { e = eof_; return 0; }
  // Every call counts toward failRead_, even one that returns no data. out is always n zeroed
  // bytes, and count tells how many leading bytes are real. eof_ is set only by a short read, so a
  // read that exactly drains the data leaves it false.
  uint32_t read(uint32_t n, BinData& out, uint32_t& count) override {
    if (reads_++ == failRead_) return rc::kReaderReadFailed;
    out.resize(n);
    out.zero();
    count = uint32_t(std::min<size_t>(n, data_.size() - pos_));
    if (count != 0) std::copy(data_.begin() + long(pos_), data_.begin() + long(pos_ + count), out.buf());
    pos_ += count;
    if (count < n) eof_ = true;
    // Only reads that returned bytes are counted, so the stream tests can check how many chunks
    // were pulled.
    if (count != 0) ++dataReads_;
    return 0;
  }
  uint32_t close() override { return 0; }
  int dataReads_ = 0;

 private:
  Bytes data_;
  size_t pos_ = 0;
  bool eof_ = false;
  int failRead_;
  int reads_ = 0;
};

// In-memory sink that can accept only part of a given write.
class MemWriter final : public IDataWriter {
 public:
  // shortWrite is the zero-based index of the write call that accepts only half its bytes; -1
  // never matches.
  explicit MemWriter(int shortWrite = -1) : shortWrite_(shortWrite) {}
  uint32_t seek(int32_t) override { return 0; }
  uint32_t tell(uint32_t& p) override { p = uint32_t(data.size()); return 0; }
  uint32_t write(const BinData& d, uint32_t n, uint32_t& written) override {
    // A short write keeps n / 2 bytes (8 of 16, for example) and still returns 0, so the caller
    // must notice that written is below n.
    written = writes_++ == shortWrite_ ? n / 2 : n;
    data.insert(data.end(), d.buf(), d.buf() + written);
    return 0;
  }
  uint32_t writeAll(const BinData& d, uint32_t& written) override { return write(d, d.len(), written); }
  uint32_t flush() override { return 0; }
  uint32_t close() override { return 0; }
  Bytes data;

 private:
  int shortWrite_;
  int writes_ = 0;
};

TEST_F(SymmUtilTest, StreamsMatchBufferResultsChunkByChunk) {
  const Bytes key = test::randomBytes(16), iv = test::randomBytes(16);
  struct Row {
    size_t len;
    int chunks;
    uint32_t code;
  };
  // The chunk counts pin the read size. 10 MiB in one data read and 25 MiB in three hold only for
  // a size of at least 10 MiB and below 12.5 MiB. Empty input reads no data but must still match
  // the buffer result.
  for (const Row& r : {Row{10u << 20, 1, 0x41}, Row{25u << 20, 3, 0x45}, Row{1000, 1, 0x46}, Row{0, 0, 0x41}}) {
    const Bytes plain = test::randomBytes(r.len);
    BinData want;
    ASSERT_EQ(SymmUtil::encrypt(bin(key), bin(iv), bin(plain), want, r.code), rc::kOk);
    MemReader in(plain);
    MemWriter out;
    ASSERT_EQ(SymmUtil::encryptStream(bin(key), bin(iv), &in, &out, r.code), rc::kOk) << r.len;
    EXPECT_EQ(in.dataReads_, r.chunks) << r.len;
    EXPECT_TRUE(want.equals(out.data.data(), uint32_t(out.data.size()))) << r.len;

    MemReader back(out.data);
    MemWriter plainOut;
    ASSERT_EQ(SymmUtil::decryptStream(bin(key), bin(iv), &back, &plainOut, r.code), rc::kOk);
    EXPECT_EQ(plainOut.data, plain) << r.len;
  }
}

TEST_F(SymmUtilTest, StreamFailuresAreReported) {
  const Bytes key = test::randomBytes(16);
  // Whole blocks ending in 0x00: without the padding block the last block can never unpad.
  Bytes plain = test::randomBytes(4992);
  plain.back() = 0;
  {
    // The very first read fails, and encryptStream must return the reader's code.
    MemReader in(plain, 0);
    MemWriter out;
    EXPECT_EQ(SymmUtil::encryptStream(bin(key), BinData(), &in, &out, 0x41), rc::kReaderReadFailed);
  }
  {
    MemReader in(plain);
    // The first write keeps only half its bytes, which must surface as kWriterShortWrite.
    MemWriter out(0);
    EXPECT_EQ(SymmUtil::encryptStream(bin(key), BinData(), &in, &out, 0x41), rc::kWriterShortWrite);
  }
  {
    BinData enc;
    ASSERT_EQ(SymmUtil::encrypt(bin(key), BinData(), bin(plain), enc, 0x41), rc::kOk);
    Bytes cut = bytes(enc);
    cut.resize(cut.size() - 16);  // the padding block is gone
    MemReader in(cut);
    MemWriter out;
    EXPECT_EQ(SymmUtil::decryptStream(bin(key), BinData(), &in, &out, 0x41), rc::kSymmBadFinalBlock);
  }
  MemReader in(plain);
  MemWriter out;
  // A null reader, a null writer, an unknown code and an 8-byte SM4 key are each refused with
  // their own code.
  EXPECT_EQ(SymmUtil::encryptStream(bin(key), BinData(), nullptr, &out, 0x41), rc::kSymmNoReader);
  EXPECT_EQ(SymmUtil::encryptStream(bin(key), BinData(), &in, nullptr, 0x41), rc::kSymmNoWriter);
  EXPECT_EQ(SymmUtil::encryptStream(bin(key), BinData(), &in, &out, 0x47), rc::kSymmNoCipher);
  EXPECT_EQ(SymmUtil::encryptStream(bin(Bytes(8, 1)), BinData(), &in, &out, 0x41), rc::kSymmShortKeyOrIv);
}

TEST_F(SymmUtilTest, FileStreamsRoundTrip) {
  test::TempProfile profile;
  const Bytes key = test::randomBytes(24), iv = test::randomBytes(8), plain = test::randomBytes(100000);
  test::writeFile(profile.path("plain"), std::string(plain.begin(), plain.end()));
  // open takes a UTF-16 path, so profile paths go through toU16.
  auto u16 = [&](const char* name) { return text::toU16(profile.path(name)); };
  {
    // Each scope destroys its reader and writer before the output file is read back.
    FileDataReader in;
    FileDataWriter out;
    ASSERT_EQ(in.open(u16("plain")), rc::kOk);
    ASSERT_EQ(out.open(u16("enc")), rc::kOk);
    ASSERT_EQ(SymmUtil::encryptStream(bin(key), bin(iv), &in, &out, 0x44), rc::kOk);
  }
  const std::string enc = test::readFile(profile.path("enc"));
  Bytes want;
  // The file written through the streams must equal OpenSSL's one-shot encryption of the whole
  // input.
  ASSERT_TRUE(test::osslCipher("DES-EDE3-CBC", key, iv, plain, true, want));
  EXPECT_EQ(Bytes(enc.begin(), enc.end()), want);
  {
    FileDataReader in;
    FileDataWriter out;
    ASSERT_EQ(in.open(u16("enc")), rc::kOk);
    ASSERT_EQ(out.open(u16("dec")), rc::kOk);
    ASSERT_EQ(SymmUtil::decryptStream(bin(key), bin(iv), &in, &out, 0x44), rc::kOk);
  }
  const std::string dec = test::readFile(profile.path("dec"));
  EXPECT_EQ(Bytes(dec.begin(), dec.end()), plain);
}

}  // namespace
}  // namespace sigvale
