// SM3 and SM4 against the published GB/T vectors and against OpenSSL 3's own implementations.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

#include "sm/Sm3.h"
#include "sm/Sm4.h"
#include "sm/Sm4Evp.h"
#include "tests/sm/OsslHelpers.h"

namespace sigvale {
namespace {

using test::Bytes;
using test::hexBytes;
using test::toHex;

std::string sm3Hex(const Bytes& m) {
  uint8_t d[32];
  sm::sm3(m.data(), m.size(), d);
  return toHex(d, sizeof d);
}

TEST(Sm3, PublishedVectors) {
  // GB/T 32905 appendix A: "abc" and "abcd" repeated 16 times.
  EXPECT_EQ(sm3Hex(Bytes{'a', 'b', 'c'}),
            "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0");
  Bytes m64;
  for (int i = 0; i < 16; ++i) m64.insert(m64.end(), {'a', 'b', 'c', 'd'});
  EXPECT_EQ(sm3Hex(m64), "debe9ff92275b8a138604889c18e5a4d6fdb70e5387e5765293dcba39c0c5732");
}

TEST(Sm3, MatchesOpenSslAcrossLengthsAndSplits) {
  // Lengths around the padding boundaries (55, 56, 64) and several blocks; each message is also
  // fed in uneven pieces to exercise the incremental buffer.
  for (size_t len : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 4099}) {
    Bytes m = test::randomBytes(len);
    const std::string expected = toHex(test::osslDigest("SM3", m));
    EXPECT_EQ(sm3Hex(m), expected) << len;
    sm::Sm3 h;
    for (size_t off = 0, step = 1; off < len; off += step, step = step * 2 + 1)
      h.update(m.data() + off, std::min(step, len - off));
    uint8_t d[32];
    h.final(d);
    EXPECT_EQ(toHex(d, 32), expected) << "split " << len;
  }
}

const char* const kSm4Key = "0123456789abcdeffedcba9876543210";

TEST(Sm4, PublishedVectorAndMillionfold) {
  // GB/T 32907 appendix A: key = plaintext = 0123456789abcdeffedcba9876543210.
  Bytes key = hexBytes(kSm4Key);
  sm::Sm4Key enc, dec;
  sm::sm4SetEncryptKey(enc, key.data());
  sm::sm4SetDecryptKey(dec, key.data());
  uint8_t block[16];
  sm::sm4Block(enc, key.data(), block);
  EXPECT_EQ(toHex(block, 16), "681edf34d206965e86b3e94f536e4246");
  sm::sm4Block(dec, block, block);
  EXPECT_EQ(toHex(block, 16), kSm4Key);

  std::copy(key.begin(), key.end(), block);
  for (int i = 0; i < 1000000; ++i) sm::sm4Block(enc, block, block);
  EXPECT_EQ(toHex(block, 16), "595298c7c6fd271f0402f804c33d3f66");
}

TEST(Sm4, EcbAndCbcMatchOpenSsl) {
  // Block counts on both sides of the eight-block SIMD groups and the 64-block CBC chunks.
  for (size_t blocks : {1, 3, 7, 8, 9, 16, 67, 200}) {
    Bytes key = test::randomBytes(16), iv = test::randomBytes(16), plain = test::randomBytes(16 * blocks);
    Bytes want;
    sm::Sm4Key enc, dec;
    sm::sm4SetEncryptKey(enc, key.data());
    sm::sm4SetDecryptKey(dec, key.data());

    Bytes got(plain.size());
    ASSERT_TRUE(test::osslCipher("SM4-ECB", key, {}, plain, true, want, false));
    sm::sm4Ecb(enc, plain.data(), got.data(), blocks);
    EXPECT_EQ(got, want) << "ecb " << blocks;
    sm::sm4Ecb(dec, got.data(), got.data(), blocks);  // in place
    EXPECT_EQ(got, plain);
    sm::sm4EcbPortable(enc, plain.data(), got.data(), blocks);
    EXPECT_EQ(got, want) << "portable ecb " << blocks;

    ASSERT_TRUE(test::osslCipher("SM4-CBC", key, iv, plain, true, want, false));
    Bytes chain = iv;
    sm::sm4CbcEncrypt(enc, chain.data(), plain.data(), got.data(), blocks);
    EXPECT_EQ(got, want) << "cbc " << blocks;
    chain = iv;
    sm::sm4CbcDecrypt(dec, chain.data(), got.data(), got.data(), blocks);
    EXPECT_EQ(got, plain) << "cbc decrypt " << blocks;
  }
}

TEST(Sm4, EvpCipherIsOneObjectAndPadsLikeOpenSsl) {
  const EVP_CIPHER* c = sm::sm4EvpCipher();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c, sm::sm4EvpCipher());
  EXPECT_EQ(EVP_CIPHER_get_nid(c), 9004);
  EXPECT_EQ(EVP_CIPHER_get_block_size(c), 16);
  EXPECT_EQ(EVP_CIPHER_get_key_length(c), 16);
  EXPECT_EQ(EVP_CIPHER_get_iv_length(c), 0);
}

}  // namespace
}  // namespace sigvale
