// Faults of the token routes in one table (no token, unknown or mistyped certid, a token pulled
// between calls, files that cannot be read or written, empty and non-Base64 inputs), and bad
// request fields for every route: each answers its documented value and nothing crashes.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/Shell.h"
#include "tests/token/TokenTestSupport.h"

namespace sigvale::test {
namespace {

namespace fs = std::filesystem;

// Each route that the gateway test sends bad fields to; three of them read no fields and are
// singled out there.
constexpr const char* kRoutes[] = {
    "/dirirude/decryptFile", "/dirirude/decrypt",     "/dirirude/encryptFile",     "/dirirude/encrypt",
    "/dirirude/exportEncCert", "/dirirude/exportSignCert", "/dirirude/getcertinfo", "/dirirude/getUserList",
    "/dirirude/login",       "/dirirude/random",      "/dirirude/signdata",        "/dirirude/signfile",
    "/dirirude/verifyfilesign", "/dirirude/verifysign", "/dirirude/getdevinfo",    "/dirirude/getdriverinfo",
};

TEST(TokenFaults, FaultsAnswerTheirDocumentedValues) {
  TokenWorld w;
  w.registerProvider();
  // Including the process id makes the serial differ between test processes.
  const std::string serial = "SN-F" + std::to_string(getpid());
  makeToken("tokA", serial);
  // With the last argument true, this user also gets an encryption certificate, addressed below as
  // 0FA1E; "lone" has none.
  const TokenUser user = w.enrol("user", "Fault User", "0FA1", true);
  // A second container with a signature certificate only.
  makeToken("tokB", serial + "B");
  w.enrol("lone", "Lone User", "10E0", false);
  const std::string file = w.pki.path("data.txt");
  writeFile(file, "some data");
  // A real signature over the same plain text, reused by the verify cases.
  const std::string sig = w.call("/dirirude/signdata", R"({"certid":"0FA1","plain":"YWJj"})")["result"].GetString();
  const std::string missing = w.pki.path("no/such/file");
  // 1 MiB of 'A', used as a huge certid, plain and encdata.
  const std::string huge(1 << 20, 'A');

  // Each row holds a route, its request and the exact answer text, so field order and number
  // spelling matter as well as values. Most faults answer with ret alone. A verify mismatch, file
  // cipher errors and an oversized random length answer ret 0 and carry the outcome in result.
  const struct {
    const char* route;
    std::string params;
    std::string answer;
  } cases[] = {
      // certid: unknown, lower case, the encryption certificate's serial, huge
      {"/dirirude/signdata", R"({"certid":"FFFF","plain":"YWJj"})", R"({"ret":4294967295})"},
      {"/dirirude/signdata", R"({"certid":"fa1","plain":"YWJj"})", R"({"ret":4294967295})"},
      {"/dirirude/exportSignCert", R"({"certid":"0FA1E"})", R"({"ret":4294967295})"},
      {"/dirirude/exportEncCert", R"({"certid":"0FA1E"})", R"({"ret":4294967295})"},
      {"/dirirude/getcertinfo", R"({"certid":"0fa1","type":2})", R"({"ret":4294967295})"},
      {"/dirirude/encrypt", "{\"certid\":\"" + huge + "\",\"plain\":\"YWJj\"}", R"({"ret":4294967295})"},
      {"/dirirude/verifysign", R"({"certid":"","plain":"YWJj","sign":"YWJj"})", R"({"ret":4294967295})"},
      // a container without an encryption certificate
      {"/dirirude/exportEncCert", R"({"certid":"10E0"})", R"({"ret":4294967295})"},
      {"/dirirude/encrypt", R"({"certid":"10E0","plain":"YWJj"})", R"({"ret":4294967295})"},
      {"/dirirude/decrypt", R"({"certid":"10E0","encdata":"YWJj"})", R"({"ret":4294967295})"},
      // empty, non-Base64 and huge inputs
      {"/dirirude/signdata", R"({"certid":"0FA1","plain":""})", R"({"ret":4294967294})"},
      {"/dirirude/signdata", R"({"certid":"0FA1","plain":"%%%"})", R"({"ret":4294967294})"},
      {"/dirirude/verifysign", R"({"certid":"0FA1","plain":"YWJj","sign":"YWJj"})", R"({"ret":4294967294})"},
      {"/dirirude/verifysign", R"({"certid":"0FA1","plain":"YWJj","sign":"!!"})", R"({"ret":4294967294})"},
      {"/dirirude/verifysign", "{\"certid\":\"0FA1\",\"plain\":\"" + huge + "\",\"sign\":\"" + sig + "\"}",
       R"({"result":4294967295,"ret":0})"},
      {"/dirirude/verifyfilesign", fmt::format(R"({{"certid":"0FA1","plain":"{}","sign":""}})", file),
       R"({"ret":4294967294})"},
      {"/dirirude/decrypt", R"({"certid":"0FA1","encdata":""})", R"({"ret":4294967295})"},
      {"/dirirude/decrypt", R"({"certid":"0FA1","encdata":"not base64"})", R"({"ret":4294967295})"},
      {"/dirirude/decrypt", "{\"certid\":\"0FA1\",\"encdata\":\"" + huge + "\"}", R"({"ret":4294967295})"},
      {"/dirirude/random", R"({"bytelen":4294967295})", R"({"result":"","ret":0})"},
      // files that cannot be read or written
      {"/dirirude/signfile", fmt::format(R"({{"certid":"0FA1","plain":"{}"}})", missing), R"({"ret":4294967295})"},
      {"/dirirude/signfile", R"({"certid":"0FA1","plain":""})", R"({"ret":4294967295})"},
      {"/dirirude/verifyfilesign", fmt::format(R"({{"certid":"0FA1","plain":"{}","sign":"{}"}})", missing, sig),
       R"({"ret":4294967295})"},
      {"/dirirude/encryptFile",
       fmt::format(R"({{"symmkey":"MTIzNDU2Nzg5MDEyMzQ1Ng==","symmiv":"MTIzNDU2Nzg5MDEyMzQ1Ng==","symmalg":71,)"
                   R"("plainpath":"{}","encpath":"{}"}})",
                   file, w.pki.path("enc71.bin")),
       R"({"result":65538,"ret":0})"},
      {"/dirirude/decryptFile",
       fmt::format(R"({{"symmkey":"MTIzNDU2Nzg5MDEyMzQ1Ng==","symmiv":"MTIzNDU2Nzg5MDEyMzQ1Ng==","symmalg":69,)"
                   R"("plainpath":"{}","encpath":"{}"}})",
                   w.pki.path("created.bin"), missing),
       R"({"result":16842757,"ret":0})"},
      {"/dirirude/encryptFile",
       fmt::format(R"({{"symmkey":"MTIz","symmiv":"MTIzNDU2Nzg5MDEyMzQ1Ng==","symmalg":69,)"
                   R"("plainpath":"{}","encpath":"{}"}})",
                   file, w.pki.path("short.bin")),
       R"({"result":65539,"ret":0})"},
  };
  for (const auto& c : cases) {
    const std::string answer = w.callText(c.route, c.params);
    // Params and answer are cut to 200 and 300 characters in the message because some rows carry
    // the 1 MiB string.
    EXPECT_TRUE(answer == c.answer) << c.route << " " << c.params.substr(0, 200) << " -> " << answer.substr(0, 300);
  }
  // The encryptFile row with symmalg 71 leaves an empty output file behind. The decryptFile row
  // whose input is missing still creates its plain output.
  EXPECT_TRUE(fs::exists(w.pki.path("enc71.bin")));
  EXPECT_EQ(fs::file_size(w.pki.path("enc71.bin")), 0u);
  EXPECT_TRUE(fs::exists(w.pki.path("created.bin")));

  // An output that cannot be written is not reported as a success.
  const auto unwritable = w.call("/dirirude/encryptFile",
                                 fmt::format(R"({{"symmkey":"MTIzNDU2Nzg5MDEyMzQ1Ng==","symmiv":"MTIzNDU2Nzg5MDEyMzQ1Ng==",)"
                                             R"("symmalg":69,"plainpath":"{}","encpath":"{}"}})",
                                             file, missing));
  // The failure shows in result while ret stays 0.
  EXPECT_NE(unwritable["result"].GetUint(), 0u);
  EXPECT_EQ(unwritable["ret"].GetUint(), 0u);

  // The token goes away between two calls, then comes back.
  unplugToken("tokA");
  // With tokA unplugged, its certificate can no longer sign or be exported.
  EXPECT_EQ(w.callText("/dirirude/signdata", R"({"certid":"0FA1","plain":"YWJj"})"), R"({"ret":4294967295})");
  EXPECT_EQ(w.callText("/dirirude/exportSignCert", R"({"certid":"0FA1"})"), R"({"ret":4294967295})");
  // Only tokB remains, listed by the shared serial with B appended.
  EXPECT_EQ(w.callText("/dirirude/getdevinfo", "{}"), fmt::format(R"({{"devlist":["{}B"],"ret":0}})", serial));
  plugToken("tokA");
  // Once plugged back in, the same request signs again without a new enrolment.
  EXPECT_EQ(w.call("/dirirude/signdata", R"({"certid":"0FA1","plain":"YWJj"})")["ret"].GetUint(), 0u);
  unplugToken("tokA");
  unplugToken("tokB");
  // With no token present, the user list is an empty string and ret is still 0.
  EXPECT_EQ(w.callText("/dirirude/getUserList", "{}"), R"({"userlist":"","ret":0})");
  EXPECT_EQ(w.callText("/dirirude/signdata", R"({"certid":"0FA1","plain":"YWJj"})"), R"({"ret":4294967295})");
}

TEST(TokenFaults, IllTypedAndMissingFieldsAreRefusedByTheGateway) {
  TokenWorld w;
  // Calls go straight to the core export, so the export's own code is checked rather than a JSON
  // answer.
  const auto& core = *tokenEdition().core;
  for (const char* route : kRoutes) {
    // Every field of every route present with the wrong JSON type.
    const char* wrong = R"({"pwd":1,"certid":2,"plain":3,"sign":4,"encdata":5,"type":"6","bytelen":-1,)"
                        R"("symmkey":7,"symmiv":8,"symmalg":"9","plainpath":10,"encpath":11})";
    const uint32_t code = core.callU8(route, wrong).code;
    const bool takesNoField = std::string(route) == "/dirirude/getUserList" ||
                              std::string(route) == "/dirirude/getdevinfo" ||
                              std::string(route) == "/dirirude/getdriverinfo";
    // Routes that read no fields ignore the mistyped ones and succeed. Every other route refuses
    // them with the same code it gives a missing field below.
    EXPECT_EQ(code, takesNoField ? 0u : 0x21010002u) << route;
    // A JSON array in place of an object gets that same code on every route, including the three
    // that read no fields.
    EXPECT_EQ(core.callU8(route, "[1]").code, 0x21010002u) << route;
    // Text that does not parse gets a code of its own.
    EXPECT_EQ(core.callU8(route, "{").code, 0x21010001u) << route;
    if (!takesNoField) {
      EXPECT_EQ(core.callU8(route, "{}").code, 0x21010002u) << route;
    }
  }
  // Route names match case-sensitively. A changed letter gets a third code, and so does a route
  // outside this set.
  EXPECT_EQ(core.callU8("/dirirude/GetUserList", "{}").code, 0x21010003u);
  EXPECT_EQ(core.callU8("/rand/rand", R"({"byteLen":1})").code, 0x21010003u);
}

}  // namespace
}  // namespace sigvale::test
