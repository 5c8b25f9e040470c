// The exports of the core library, called as a host calls them.
#include <gtest/gtest.h>
#include <openssl/objects.h>

#include <cstdlib>
#include <cstring>

#include "core/gateway/SmOids.h"
#include "platform/text/Utf.h"
#include "tests/support/CoreClient.h"
#include "tests/support/TempProfile.h"

using sigvale::test::CoreClient;

namespace {

// A pointer and length pair, matching the buffers the exports take for request and answer.
struct Buf {
  void* p;
  uint32_t l;
};
using Alloc = void* (*)(uint32_t);

// Records the size of the last allocation, so the extra bytes after the answer can be measured.
uint32_t g_lastAllocSize = 0;
void* recordingAlloc(uint32_t n) {
  g_lastAllocSize = n;
  return std::malloc(n);
}
// Simulates an allocator that fails.
void* nullAlloc(uint32_t) { return nullptr; }

// Each test gets a fresh profile and a client on the default library.
class Gateway : public ::testing::Test {
 protected:
  sigvale::test::TempProfile profile;
  CoreClient core;
};

}  // namespace

// 0x21010001 is for text that is not valid JSON: truncated, trailing text, unquoted keys, 1e400
// out of range, or 100000 nested brackets. 0x21010002 is for valid JSON of the wrong shape, such
// as a non-object, missing or miscased key, or a string, negative, fractional or too-large count.
// 0x21010003 is for an unknown route.
TEST_F(Gateway, MalformedRequestsGetTheirCodeOnly) {
  struct Case {
    const char* route;
    std::string params;
    uint32_t code;
  } cases[] = {
      {"/rand/rand", "", 0x21010001},
      {"/rand/rand", "{\"byteLen\":16", 0x21010001},
      {"/rand/rand", "{\"byteLen\":16} x", 0x21010001},
      {"/rand/rand", "{byteLen:16}", 0x21010001},
      {"/rand/rand", "[1,2]", 0x21010002},
      {"/rand/rand", "\"text\"", 0x21010002},
      {"/rand/rand", "16", 0x21010002},
      {"/rand/rand", "{}", 0x21010002},
      {"/rand/rand", "{\"byteLen\":\"16\"}", 0x21010002},
      {"/rand/rand", "{\"byteLen\":-1}", 0x21010002},
      {"/rand/rand", "{\"byteLen\":1.5}", 0x21010002},
      {"/rand/rand", "{\"byteLen\":1e400}", 0x21010001},
      {"/rand/rand", "{\"byteLen\":99999999999999999999999}", 0x21010002},
      {"/rand/rand", "{\"bytelen\":16}", 0x21010002},
      {"/rand/rand", "{\"byteLen\":\xC0\xAF}", 0x21010001},  // ill-formed UTF-8 cuts the text
      {"/rand/rand", std::string(100000, '[') , 0x21010001},
      {"/rand/Rand", "{\"byteLen\":16}", 0x21010003},
      {"/rand/rand ", "{\"byteLen\":16}", 0x21010003},
      {"", "{}", 0x21010003},
      {"/dirirude/random", "{}", 0x21010003},  // other edition's route
  };
  for (const auto& c : cases) {
    // Parameters are cut to 40 characters in the message, because one case is 100000 bytes long.
    EXPECT_EQ(core.callU8(c.route, c.params).code, c.code) << c.route << " " << c.params.substr(0, 40);
  }
  // Duplicated keys: the first one counts.
  const auto dup = core.callU8("/rand/rand", R"({"byteLen":0,"byteLen":16})");
  // The first byteLen of 0 wins, so rand is empty.
  EXPECT_EQ(dup.json, R"({"rand":"","retCode":0,"retMsg":"success"})");
}

TEST_F(Gateway, LoneSurrogateInAKeyMakesAnotherName) {
  std::u16string params = u"{\"byteLen\":0}";
  EXPECT_EQ(core.callU16(u"/rand/rand", params).code, 0u);
  // Index 3 falls inside the key "byteLen". The text still parses, but the key no longer matches,
  // so the error is the missing-member code 0x21010002 and not a parse error.
  params.insert(params.begin() + 3, char16_t(0xDC00));  // lone low surrogate inside a key
  EXPECT_EQ(core.callU16(u"/rand/rand", params).code, 0x21010002u);
}

TEST_F(Gateway, Utf16AnswerLayout) {
  auto u16 = reinterpret_cast<uint32_t (*)(const char16_t*, Buf*, Buf*, Alloc)>(core.symbol("hdlReqU16"));
  std::u16string params = u"{\"byteLen\":0}";
  Buf req{params.data(), 0};
  Buf resp{nullptr, 0};
  ASSERT_EQ(u16(u"/rand/rand", &req, &resp, recordingAlloc), 0u);
  const std::u16string expected = u"{\"rand\":\"\",\"retCode\":0,\"retMsg\":\"success\"}";
  // resp.l counts bytes, two per UTF-16 unit. The allocation adds four zero bytes after the text:
  // 42 units give l = 84 and an allocation of 88.
  EXPECT_EQ(resp.l, expected.size() * 2);
  EXPECT_EQ(g_lastAllocSize, resp.l + 4);
  EXPECT_EQ(std::memcmp(resp.p, expected.data(), resp.l), 0);
  const auto* tail = static_cast<const unsigned char*>(resp.p) + resp.l;
  EXPECT_EQ(tail[0] | tail[1] | tail[2] | tail[3], 0);
  std::free(resp.p);
}

TEST_F(Gateway, NullAllocatorResultIsNeverWrittenThrough) {
  auto u8 = reinterpret_cast<uint32_t (*)(const char*, Buf*, Buf*, Alloc)>(core.symbol("hdlReqU8"));
  std::string params = "{\"byteLen\":4}";
  Buf req{params.data(), 0};
  // Sentinel values show that a failed allocation returns 0x21010004 and leaves resp untouched.
  Buf resp{reinterpret_cast<void*>(0x1), 77};
  EXPECT_EQ(u8("/rand/rand", &req, &resp, nullAlloc), 0x21010004u);
  EXPECT_EQ(resp.p, reinterpret_cast<void*>(0x1));
  EXPECT_EQ(resp.l, 77u);
}

TEST_F(Gateway, PussyEntriesAndFreeRespBuf) {
  auto u8p = reinterpret_cast<uint32_t (*)(const char*, const char*, void*, void**, uint32_t*)>(
      core.symbol("hdlReqU8_pussy"));
  auto u16p = reinterpret_cast<uint32_t (*)(const char16_t*, const char16_t*, void*, void**, uint32_t*)>(
      core.symbol("hdlReqU16_pussy"));
  auto freeBuf = reinterpret_cast<uint32_t (*)(void*)>(core.symbol("free_resp_buf"));

  // p and len start non-zero, so the check shows an unknown route clears them to null and 0.
  void* p = reinterpret_cast<void*>(0x1);
  uint32_t len = 9;
  EXPECT_EQ(u8p("/nope", "{}", nullptr, &p, &len), 0x21010003u);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(len, 0u);

  ASSERT_EQ(u8p("/rand/rand", "{\"byteLen\":16}", nullptr, &p, &len), 0u);
  const std::string answer(static_cast<const char*>(p), len);
  // strlen matching len shows a NUL sits right after the answer.
  EXPECT_EQ(answer.size(), std::strlen(static_cast<const char*>(p)));
  EXPECT_NE(answer.find("\"retCode\":0"), std::string::npos);
  EXPECT_EQ(freeBuf(p), 0u);

  ASSERT_EQ(u16p(u"/rand/rand", u"{\"byteLen\":1}", nullptr, &p, &len), 0u);
  // A UTF-16 answer always has an even byte length.
  EXPECT_EQ(len % 2, 0u);
  EXPECT_EQ(freeBuf(p), 0u);
  // free_resp_buf accepts null and returns 0.
  EXPECT_EQ(freeBuf(nullptr), 0u);
}

TEST_F(Gateway, TokenEditionAnswersOnlyItsOwnTable) {
  CoreClient token(CoreClient::tokenEditionPath());
  // The token edition treats a route of the standard edition as unknown.
  EXPECT_EQ(token.callU8("/rand/rand", "{\"byteLen\":1}").code, 0x21010003u);
}

TEST(SmOids, AddedOnceAndFoundAfterwards) {
  sigvale::addSmOids();
  const int nid = OBJ_txt2nid("1.2.156.10197.1.401.2");
  ASSERT_NE(nid, NID_undef);
  // A second addSmOids leaves the name mapped to the same NID, so nothing is registered twice.
  sigvale::addSmOids();
  EXPECT_EQ(OBJ_txt2nid("1.2.156.10197.1.401.2"), nid);
  for (const char* oid : {"1.2.156.197.1.301", "1.2.840.10045.2.1", "1.2.156.10197.1.104"}) {
    EXPECT_NE(OBJ_txt2nid(oid), NID_undef) << oid;
  }
  EXPECT_STREQ(OBJ_nid2ln(OBJ_txt2nid("1.2.156.197.1.401.1")), "szOID_SM3_NO_KEY_old");
}
