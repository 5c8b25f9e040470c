// "/symm/symm": files the route encrypts decrypt with `openssl enc`, and the other way round, for
// every cipher code the command knows.
#include <fmt/format.h>

#include "core/gateway/Hex.h"
#include "tests/services/ServiceFixture.h"
#include "tests/support/OpensslEncCiphers.h"
#include "tests/support/Shell.h"

namespace sigvale::test {
namespace {

using CipherRow = OpensslCipherRow;
// Each row supplies the route's code, the openssl cipher name, and the key and IV lengths used
// below.
constexpr auto& kCiphers = kOpensslCiphers;

class SymmTest : public ServiceFixture {
 protected:
  rapidjson::Document symm(const std::string& src, const std::string& dst, const std::string& key,
                           const std::string& iv, uint32_t alg, bool isEnc) {
    // key and iv are base64-encoded for the JSON. The route receives the whole strings, even
    // though openssl uses only their leading bytes.
    return call("/symm/symm", fmt::format(R"({{"srcPath":"{}","dstPath":"{}","key":"{}","iv":"{}","alg":{},"isEnc":{}}})",
                                          src, dst, b64(key), b64(iv), alg, isEnc));
  }

  static std::string opensslEnc(const CipherRow& c, const std::string& key, const std::string& iv, bool encrypt,
                                const std::string& in, const std::string& out) {
    // -K with -nosalt skips password derivation and the salt header, so the output is bare cipher
    // text that can be compared byte for byte. Only the first keyLen bytes of the key are passed
    // as hex.
    std::string cmd = std::string("openssl enc ") + (encrypt ? "-e" : "-d") + " -" + c.opensslName +
                      " -provider legacy -provider default -nosalt -K " + hexEncode(key.data(), c.keyLen);
    // Ciphers with an ivLen of 0 get no -iv option.
    if (c.ivLen) cmd += " -iv " + hexEncode(iv.data(), c.ivLen);
    return mustRun(cmd + " -in " + shellQuote(in) + " -out " + shellQuote(out));
  }

  static std::string randomFile(const std::string& name, size_t size) {
    const std::string path = scratch(name);
    // Writes size random bytes to the scratch path, overwriting any earlier file of that name.
    mustRun("openssl rand -out " + shellQuote(path) + " " + std::to_string(size));
    return path;
  }

  static bool sameFiles(const std::string& a, const std::string& b) {
    // cmp -s exits with 0 only when both files are identical.
    return runShell("cmp -s " + shellQuote(a) + " " + shellQuote(b)).status == 0;
  }
};

TEST_F(SymmTest, InteroperatesWithOpensslEncForEveryCipher) {
  // Because openssl gets only keyLen leading bytes, the route must also take the leading bytes of
  // this 32-byte key for the outputs to match.
  const std::string key = "0123456789abcdefFEDCBA9876543210";  // longer than any cipher needs
  const std::string iv = "ivIVivIVivIVivIV";
  // 1 byte is less than one block, 4096 bytes is a whole number of blocks, and 70001 bytes leaves
  // a partial block. The route must pad exactly as openssl enc does for its output to equal
  // openssl's.
  for (const size_t size : {size_t(1), size_t(4096), size_t(70001)}) {
    const std::string src = randomFile("plain.bin", size);
    for (const CipherRow& c : kCiphers) {
      const std::string label = fmt::format("{:#x} {} bytes", c.code, size);
      const std::string ours = scratch("ours.enc");
      ASSERT_EQ(retCode(symm(src, ours, key, iv, c.code, true)), 0u) << label;
      opensslEnc(c, key, iv, false, ours, scratch("theirs.dec"));
      EXPECT_TRUE(sameFiles(src, scratch("theirs.dec"))) << label;

      opensslEnc(c, key, iv, true, src, scratch("theirs.enc"));
      // With no salt and a fixed key and IV, both encryptions of the same file must produce
      // identical bytes.
      EXPECT_TRUE(sameFiles(ours, scratch("theirs.enc"))) << label;  // deterministic: same bytes
      const auto back = symm(scratch("theirs.enc"), scratch("ours.dec"), key, iv, c.code, false);
      ASSERT_EQ(retCode(back), 0u) << label;
      EXPECT_EQ(back.MemberCount(), 2u);
      EXPECT_TRUE(sameFiles(src, scratch("ours.dec"))) << label;
    }
  }
}

TEST_F(SymmTest, FileLargerThanOneChunk) {
  const std::string key(16, 'k');
  const std::string iv(16, 'v');
  const std::string src = randomFile("big.bin", 21 * 1024 * 1024 + 5);  // three chunks
  ASSERT_EQ(retCode(symm(src, scratch("big.enc"), key, iv, 0x45, true)), 0u);
  // This only decrypts if kCiphers[4] is the row for code 0x45.
  opensslEnc(kCiphers[4], key, iv, false, scratch("big.enc"), scratch("big.dec"));
  EXPECT_TRUE(sameFiles(src, scratch("big.dec")));
}

TEST_F(SymmTest, Errors) {
  const std::string src = randomFile("src.bin", 1000);
  const std::string key(24, 'k');
  const std::string iv(16, 'v');
  writeFile(scratch("short.enc"), std::string(1000, 'x'));  // not a whole number of blocks
  const struct {
    const char* label;
    std::string src;
    std::string key;
    uint32_t alg;
    bool isEnc;
    uint32_t code;
  } rows[] = {
      {"no source file", scratch("absent.bin"), key, 0x45, true, 0x01010002},
      {"code out of range", src, key, 0x50, true, 0x00010001},
      {"code without a cipher", src, key, 0x47, true, 0x00010002},
      {"3DES with a 16-byte key", src, key.substr(0, 16), 0x44, true, 0x00010003},
      {"cipher text cut short", scratch("short.enc"), key, 0x45, false, 0x00010007},
  };
  for (const auto& row : rows) {
    // &row - rows is the row index, so the "no source file" row writes to dst-0, which is checked
    // below.
    const std::string dst = scratch(std::string("dst-") + std::to_string(&row - rows));
    EXPECT_EQ(retCode(symm(row.src, dst, row.key, iv, row.alg, row.isEnc)), row.code) << row.label;
  }
  // A missing source is found before the destination is created.
  EXPECT_NE(runShell("test -e " + shellQuote(scratch("dst-0"))).status, 0);
  // A missing destination folder gets a code distinct from a missing source.
  EXPECT_EQ(retCode(symm(src, scratch("no/such/dir/out"), key, iv, 0x45, true)), 0x02010003u);
}

}  // namespace
}  // namespace sigvale::test
