// The utility routes through handleReq: random bytes, the symmetric cipher against `openssl enc`,
// the file dialog through a scripted chooser, and handing a PIN to a provider.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <openssl/evp.h>

#include <cstdlib>

#include "legacy/com/LumSigvaleCtl.h"
#include "legacy/util/Base64.h"
#include "platform/crypto/CryptoApi.h"
#include "platform/crypto/Providers.h"
#include "platform/file/FileAccessPolicy.h"
#include "platform/text/Utf.h"
#include "platform/objsrv/Variant.h"
#include "tests/legacy/LegacyCall.h"
#include "tests/support/OpensslEncCiphers.h"
#include "tests/support/Shell.h"
#include "tests/support/TempProfile.h"

namespace sigvale::legacy::test {
namespace {

using sigvale::test::mustRun;
using sigvale::test::readFile;
using sigvale::test::shellQuote;
using sigvale::test::TempProfile;
using sigvale::test::writeFile;

// Encodes with the server's own Base64 encoder, so requests carry keys and data in the form the
// route decodes.
std::string b64(const std::string& bytes) {
  std::string out;
  b64Encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
  return out;
}

// Decodes with the server's decoder and returns the bytes as a string, for byte-for-byte
// comparison with OpenSSL output.
std::string unb64(const std::string& text) {
  const BinData d = b64Decode(text);
  return std::string(reinterpret_cast<const char*>(d.data()), d.size());
}

// Two lowercase hex digits per byte, the form openssl enc takes for -K and -iv; "ab" gives "6162".
std::string hex(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) out += fmt::format("{:02x}", c);
  return out;
}

TEST(RandRoute, AnswersBase64OfTheAskedLength) {
  const auto a = callRoute(u"/rand/rand", R"({"byteLen":16})");
  ASSERT_EQ(a.status, ReqStatus::Answered);
  // rfind at position 0 requires the answer to start with exactly this text, fixing the member
  // order retCode, retMsg, result.
  EXPECT_EQ(a.text.rfind(R"({"retCode":0,"retMsg":"Success","result":")", 0), 0u) << a.text;
  // 16 bytes are five full groups of three plus one byte; padded to six groups of four that is 24
  // Base64 characters.
  EXPECT_EQ(a.str("result").size(), 24u);
  EXPECT_EQ(unb64(a.str("result")).size(), 16u);
  // Two requests of the same length must return different bytes.
  EXPECT_NE(a.str("result"), callRoute(u"/rand/rand", R"({"byteLen":16})").str("result"));

  // Nothing to give, or more than the server hands out: an empty result, still retCode 0.
  for (const char* params : {R"({"byteLen":0})", R"({"byteLen":4294967295})"}) {
    // 4294967295 is the largest unsigned 32-bit value; like 0 it gives an empty result, not an
    // error.
    const auto none = callRoute(u"/rand/rand", params);
    ASSERT_EQ(none.status, ReqStatus::Answered) << params;
    EXPECT_EQ(none.text, R"({"retCode":0,"retMsg":"Success","result":""})") << params;
  }
  // byteLen must be a non-negative JSON integer in an object: a string, 16.0, -1, a missing member
  // or an array body each make the request bad.
  for (const char* params : {R"({"byteLen":"16"})", R"({"byteLen":16.0})", R"({"byteLen":-1})", "{}", "[16]"}) {
    EXPECT_EQ(callRoute(u"/rand/rand", params).status, ReqStatus::BadRequest) << params;
  }
}

using CipherRow = sigvale::test::OpensslCipherRow;
// Each row gives the route's algorithm code, the openssl cipher name and the key and IV lengths.
constexpr auto& kCiphers = sigvale::test::kOpensslCiphers;

// Type codes as the route takes them: kTextB64 carries Base64 text in the param, kTextUtf8 returns
// plain text, and kFileRaw names a file path.
constexpr uint32_t kTextB64 = 0x20001;
constexpr uint32_t kTextUtf8 = 0x80001;
constexpr uint32_t kFileRaw = 0x10002;

class SymmRoute : public ::testing::Test {
 protected:
  // Key and IV are Base64-encoded here and isEnc is printed by fmt as true or false; inParam and
  // outParam go into the JSON unescaped, so they must not hold quotes or backslashes.
  LegacyAnswer symm(bool isEnc, const std::string& key, const std::string& iv, uint32_t alg, uint32_t inType,
                    const std::string& inParam, uint32_t outType, const std::string& outParam) {
    return callRoute(u"/symm/symm",
                     fmt::format(R"({{"isEnc":{},"b64Key":"{}","b64IV":"{}","symmAlg":{},"inType":{},"inParam":"{}",)"
                                 R"("outType":{},"outParam":"{}"}})",
                                 isEnc, b64(key), b64(iv), alg, inType, inParam, outType, outParam));
  }
  // Reference output from openssl enc on files; -nosalt with -K uses the raw key instead of
  // deriving one, and the legacy provider is loaded so older ciphers in the table are available.
  std::string opensslEnc(const CipherRow& c, const std::string& key, const std::string& iv, bool encrypt,
                         const std::string& in) {
    const std::string inPath = profile_.path("ossl.in"), outPath = profile_.path("ossl.out");
    writeFile(inPath, in);
    std::string cmd = std::string("openssl enc ") + (encrypt ? "-e" : "-d") + " -" + c.opensslName +
                      " -provider legacy -provider default -nosalt -K " + hex(key.substr(0, c.keyLen));
    // An IV is passed only when the row's ivLen is nonzero.
    if (c.ivLen) cmd += " -iv " + hex(iv.substr(0, c.ivLen));
    mustRun(cmd + " -in " + shellQuote(inPath) + " -out " + shellQuote(outPath));
    return readFile(outPath);
  }

  TempProfile profile_;
  const std::string key_ = "0123456789abcdefFEDCBA9876543210";  // longer than any cipher needs
  // 16 characters, cut to each cipher's ivLen in the same way.
  const std::string iv_ = "ivIVivIVivIVivIV";
};

TEST_F(SymmRoute, EqualsOpensslEncForEveryCode) {
  const std::string plain = "The quick brown fox jumps over the lazy dog, 0123456789";
  for (const CipherRow& c : kCiphers) {
    // Base64 text in, Base64 out; the decoded result must equal OpenSSL's bytes exactly, padding
    // included.
    const auto enc = symm(true, key_, iv_, c.code, kTextB64, b64(plain), kTextB64, "");
    ASSERT_EQ(enc.retCode(), 0u) << c.code << enc.text;
    EXPECT_EQ(unb64(enc.str("result")), opensslEnc(c, key_, iv_, true, plain)) << c.code;

    // Back, from a file OpenSSL wrote, to the answer as UTF-8 text.
    writeFile(profile_.path("theirs.enc"), opensslEnc(c, key_, iv_, true, plain));
    // Decryption reads OpenSSL's own ciphertext from a file and answers the plaintext as UTF-8
    // text, so both directions agree with openssl.
    const auto dec = symm(false, key_, iv_, c.code, kFileRaw, profile_.path("theirs.enc"), kTextUtf8, "");
    ASSERT_EQ(dec.retCode(), 0u) << c.code << dec.text;
    EXPECT_EQ(dec.str("result"), plain) << c.code;
  }
}

TEST_F(SymmRoute, FileOutputHasNoResultMember) {
  const std::string out = profile_.path("out.bin");
  // A 16-byte key with code 69; the expected bytes come from kCiphers[4], so the test relies on
  // that row describing code 69.
  const auto a = symm(true, key_.substr(0, 16), iv_, 69, kTextB64, b64("abc"), kFileRaw, out);
  // With output to a file the answer has only retCode and retMsg.
  EXPECT_EQ(a.text, R"({"retCode":0,"retMsg":"Success"})");
  EXPECT_EQ(readFile(out), opensslEnc(kCiphers[4], key_, iv_, true, "abc"));
}

TEST_F(SymmRoute, DataSourceFailuresAndUnusableKeys) {
  struct Row {
    const char* name;
    std::string key;
    uint32_t alg, inType;
    std::string inParam;
    uint32_t outType;
    std::string outParam;
    std::string answer;
  };
  // Both paths lie in folders that do not exist, so the input cannot be opened and the output
  // cannot be created.
  const std::string missing = profile_.path("nowhere/in.bin");
  const std::string unwritable = profile_.path("no-such-folder/out.bin");
  // Failures before the cipher runs report "parse in"; failures in producing or writing the output
  // report "enc / parse out", each with its own retCode.
  const Row rows[] = {
      {"unknown in carrier", key_, 69, 0x20003, b64("x"), kTextB64, "", R"({"retCode":536870913,"retMsg":"error in / parse in"})"},
      {"unknown in encoding", key_, 69, 0x40001, "x", kTextB64, "", R"({"retCode":536870914,"retMsg":"error in / parse in"})"},
      {"missing input file", key_, 69, kFileRaw, missing, kTextB64, "", R"({"retCode":1,"retMsg":"error in / parse in"})"},
      {"unwritable output", key_, 69, kTextB64, b64("x"), kFileRaw, unwritable, R"({"retCode":3,"retMsg":"error in enc / parse out"})"},
      {"unknown out carrier", key_, 69, kTextB64, b64("x"), 0x20009, "", R"({"retCode":536870913,"retMsg":"error in enc / parse out"})"},
      // The cipher's failures are not reported: the output is empty.
      {"unknown code", key_, 71, kTextB64, b64("x"), kTextB64, "", R"({"retCode":0,"retMsg":"Success","result":""})"},
      {"short key", "short", 69, kTextB64, b64("x"), kTextB64, "", R"({"retCode":0,"retMsg":"Success","result":""})"},
      {"empty output to a file", "short", 69, kTextB64, b64("x"), kFileRaw, profile_.path("empty.bin"), R"({"retCode":7,"retMsg":"error in enc / parse out"})"},
  };
  for (const Row& r : rows) {
    // The short key gives empty output: as text that is an empty result with success, but writing
    // it to a file fails with retCode 7.
    EXPECT_EQ(symm(true, r.key, iv_, r.alg, r.inType, r.inParam, r.outType, r.outParam).text, r.answer) << r.name;
  }
  // Invalid Base64 and a huge key text are taken as the server's decoder gives them: no crash.
  const auto odd = callRoute(u"/symm/symm", fmt::format(R"({{"isEnc":true,"b64Key":"{}","b64IV":"@@@","symmAlg":69,)"
                                                        R"("inType":131073,"inParam":"!!!!","outType":131073,"outParam":""}})",
                                                        std::string(1 << 20, 'A')));
  // Syntactically valid JSON with bad Base64 and a key text of 1 << 20 characters must still
  // answer retCode 0.
  EXPECT_EQ(odd.retCode(), 0u);
  // isEnc must be a JSON boolean; 1 makes the request bad even with every other member present.
  EXPECT_EQ(callRoute(u"/symm/symm", R"({"isEnc":1,"b64Key":"","b64IV":"","symmAlg":69,"inType":1,"inParam":"",)"
                                     R"("outType":1,"outParam":""})")
                .status,
            ReqStatus::BadRequest);
}

// A chooser program that records its arguments and answers with a fixed path, or cancels.
class SelFileRoute : public ::testing::Test {
 protected:
  void SetUp() override {
    chooser_ = profile_.path("chooser.sh");
    // The script writes each argument on its own line into args, exits 1 when the cancel file
    // exists, and otherwise prints the picked path.
    writeFile(chooser_, "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + shellQuote(profile_.path("args")) +
                            "\n[ -f " + shellQuote(profile_.path("cancel")) + " ] && exit 1\necho " +
                            shellQuote(picked()) + "\n");
    mustRun("chmod +x " + shellQuote(chooser_));
    // The picked file exists, so a later read of it can succeed.
    writeFile(picked(), "certificate");
    // Overwrite 1 replaces any chooser already set; TearDown removes it so later tests do not run
    // this script.
    setenv("SIGVALE_FILE_CHOOSER", chooser_.c_str(), 1);
  }
  void TearDown() override { unsetenv("SIGVALE_FILE_CHOOSER"); }
  std::string picked() const { return profile_.path("picked.cer"); }

  TempProfile profile_;
  std::string chooser_;
};

TEST_F(SelFileRoute, OffersTheFiltersAndAnswersThePickOrNothing) {
  // The filter is name|pattern pairs ending in |; each pair becomes one --file-filter argument
  // written "name | pattern", and the trailing | adds none.
  const std::string params = R"({"isOpen":true,"title":"Choose a certificate","filter":"Certificates|*.cer|All files|*.*|"})";
  const auto a = callRoute(u"/FileUtil/SelFile", params);
  // The chooser's printed line, without its newline, is the result.
  EXPECT_EQ(a.text, R"({"retCode":0,"retMsg":"Success","result":")" + picked() + "\"}");
  EXPECT_EQ(readFile(profile_.path("args")),
            "--file-selection\n--title=Choose a certificate\n--file-filter=Certificates | *.cer\n"
            "--file-filter=All files | *.*\n");

  const auto save = callRoute(u"/FileUtil/SelFile", R"({"isOpen":false,"title":"Save","filter":""})");
  EXPECT_EQ(save.str("result"), picked());
  // A save dialog adds --save to the chooser's arguments.
  EXPECT_NE(readFile(profile_.path("args")).find("--save"), std::string::npos);

  writeFile(profile_.path("cancel"), "");
  // Once the cancel file exists the chooser exits 1, and the route answers success with an empty
  // result.
  EXPECT_EQ(callRoute(u"/FileUtil/SelFile", params).text, R"({"retCode":0,"retMsg":"Success","result":""})");
  // isOpen must be a JSON boolean.
  EXPECT_EQ(callRoute(u"/FileUtil/SelFile", R"({"isOpen":"yes","title":"","filter":""})").status,
            ReqStatus::BadRequest);
}

TEST_F(SelFileRoute, TheObjectKeepsWhatItsUserPicked) {
  LumSigvaleCtl object;
  // reqHdl is called on the object itself so its record of picked files can be inspected.
  auto first = object.reqHdl(u"/FileUtil/SelFile", u"{\"isOpen\":true,\"title\":\"t\",\"filter\":\"\"}");
  ASSERT_TRUE(platform::objsrv::succeeded(first.hr));
  ASSERT_EQ(object.pickedFiles().paths().size(), 1u);
  // The record holds the path printed by the chooser, as UTF-16.
  EXPECT_TRUE(object.pickedFiles().contains(text::toU16(picked())));
  // A cancelled dialog adds nothing; another object has its own record.
  writeFile(profile_.path("cancel"), "");
  object.reqHdl(u"/FileUtil/SelFile", u"{\"isOpen\":true,\"title\":\"t\",\"filter\":\"\"}");
  EXPECT_EQ(object.pickedFiles().paths().size(), 1u);
  // A newly made object starts with an empty record.
  EXPECT_TRUE(LumSigvaleCtl().pickedFiles().paths().empty());
}

// In a server, a file outside the allowed folders is reachable only after the user picked it in a
// dialog of the same object.
TEST(PickedFileAccess, OnlyTheObjectWhoseUserPickedItReadsTheFile) {
  TempProfile profile;
  // mkdtemp replaces XXXXXX in place, making a new folder under /tmp, outside the profile.
  char outsideTemplate[] = "/tmp/sigvale-picked-XXXXXX";
  ASSERT_NE(mkdtemp(outsideTemplate), nullptr);
  const std::string outside = outsideTemplate, file = outside + "/chosen.bin";
  writeFile(file, "picked bytes");
  const std::string chooser = profile.path("chooser.sh");
  writeFile(chooser, "#!/bin/sh\necho " + shellQuote(file) + "\n");
  mustRun("chmod +x " + shellQuote(chooser));
  setenv("SIGVALE_FILE_CHOOSER", chooser.c_str(), 1);
  // From here the process counts as an object server, so file access follows the rule in the
  // comment above the test.
  platform::markObjectServerProcess();

  // The request reads the file as raw input (65538 is kFileRaw) and answers Base64 text (131073 is
  // kTextB64).
  const std::u16string read = u"{\"isEnc\":true,\"b64Key\":\"MDEyMzQ1Njc4OWFiY2RlZg==\",\"b64IV\":\"\","
                              u"\"symmAlg\":65,\"inType\":65538,\"inParam\":\"" + text::toU16(file) +
                              u"\",\"outType\":131073,\"outParam\":\"\"}";
  auto retCodeOf = [](LumSigvaleCtl& o, const std::u16string& params) {
    const auto r = o.reqHdl(u"/symm/symm", params);
    // The first 12 characters, such as {"retCode":3, are enough to tell the outcomes apart.
    return text::toU8(std::get<std::u16string>(r.value)).substr(0, 12);
  };
  LumSigvaleCtl picker, other;
  // Before any pick the file cannot be opened.
  EXPECT_EQ(retCodeOf(picker, read), "{\"retCode\":3");  // cannot open
  ASSERT_TRUE(platform::objsrv::succeeded(
      picker.reqHdl(u"/FileUtil/SelFile", u"{\"isOpen\":true,\"title\":\"t\",\"filter\":\"\"}").hr));
  // After picker's dialog returns the file, picker reads it while other is still refused.
  EXPECT_EQ(retCodeOf(picker, read), "{\"retCode\":0");
  EXPECT_EQ(retCodeOf(other, read), "{\"retCode\":3");

  unsetenv("SIGVALE_OBJECT_SERVER");
  unsetenv("SIGVALE_FILE_CHOOSER");
  // The folder outside the profile is removed by hand.
  mustRun("rm -rf " + shellQuote(outside));
}

class KeyComRoute : public ::testing::Test {
 protected:
  // SetUp registers the default providers so the named provider exists before each test.
  void SetUp() override { platform::ensureDefaultProviders(); }
  TempProfile profile_;
  const std::string provider_ = "Microsoft Enhanced Cryptographic Provider v1.0";
};

TEST_F(KeyComRoute, HandsThePinToTheProvider) {
  // Sets 246810 as the PIN the provider accepts; 0 means it was stored.
  ASSERT_EQ(platform::setProviderPin(text::toU16(provider_), "246810"), 0u);
  auto call = [&](const std::string& params) {
    // params is spliced in as raw JSON, so each test passes a whole array.
    return callRoute(u"/KeyCom/call", fmt::format(R"({{"clid":"{}","method":"SetPin","params":{}}})", provider_, params));
  };
  // The right PIN answers result 0.
  EXPECT_EQ(call(R"(["user","246810"])").text, R"({"result":0,"retCode":0,"retMsg":"Success"})");
  // A refused PIN answers SCARD_W_WRONG_CHV as retCode with no result member.
  const std::string refused = fmt::format(R"({{"retCode":{},"retMsg":"error in call com : call"}})",
                                          platform::SCARD_W_WRONG_CHV);
  EXPECT_EQ(call(R"(["user","135790"])").text, refused);
  // The right PIN followed by extra characters is refused, so the whole text is compared.
  EXPECT_EQ(call(R"(["user","246810中文"])").text, refused);
  // One param instead of two answers ERROR_INVALID_PARAMETER through the same failure message.
  EXPECT_EQ(call(R"(["only one"])").text,
            fmt::format(R"({{"retCode":{},"retMsg":"error in call com : call"}})", platform::ERROR_INVALID_PARAMETER));

  // An unknown clid fails at init, before any method runs, with a nonzero retCode.
  const auto unknown = callRoute(u"/KeyCom/call", R"({"clid":"No Such Provider","method":"","params":["a","b"]})");
  EXPECT_EQ(unknown.str("retMsg"), "error in call com : init");
  EXPECT_NE(unknown.retCode(), 0u);
  // Every element of params must be a string; a number in the array makes the request bad.
  EXPECT_EQ(callRoute(u"/KeyCom/call", R"({"clid":"x","method":"","params":["a",1]})").status, ReqStatus::BadRequest);
}

}  // namespace
}  // namespace sigvale::legacy::test
