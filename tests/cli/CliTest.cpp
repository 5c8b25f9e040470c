// The command-line host, run as a user runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <regex>

#include "cli/RouteFields.h"
#include "tests/support/CoreClient.h"
#include "tests/support/TempProfile.h"

namespace {

// The tool's exit status and its stdout and stderr merged together.
struct ToolRun {
  int exit;
  std::string out;
};

// 2>&1 merges stderr into the captured text. The exit is -1 when the child did not end by calling
// exit, for example when a signal killed it.
ToolRun runCommand(const std::string& command) {
  const std::string cmd = command + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  const int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

ToolRun run(const std::string& args) { return runCommand(std::string(SIGVALE_BUILD_DIR) + "/bin/sigvale " + args); }

}  // namespace

TEST(Cli, CallExitCodesAndOutput) {
  sigvale::test::TempProfile profile;
  const ToolRun ok = run("call /rand/rand '{\"byteLen\":16}'");
  EXPECT_EQ(ok.exit, 0);
  // 16 bytes in Base64 are five 3-byte groups (20 characters) plus one byte (2 characters and
  // "=="), so 22 characters followed by "==".
  EXPECT_TRUE(std::regex_match(ok.out, std::regex(R"(\{"rand":"[A-Za-z0-9+/]{22}==","retCode":0,"retMsg":"success"\}\n)")))
      << ok.out;

  const ToolRun u16 = run("call --utf16 /rand/rand '{\"byteLen\":3}'");
  EXPECT_EQ(u16.exit, 0);
  EXPECT_NE(u16.out.find("\"retCode\":0"), std::string::npos);

  const std::string input = profile.path("params.json");
  sigvale::test::writeFile(input, "{\"byteLen\":1}");
  // With no parameter argument, the JSON is read from standard input, and empty input is refused
  // with exit 2.
  const ToolRun viaStdin = run("call /rand/rand < " + input);
  EXPECT_EQ(viaStdin.exit, 0) << viaStdin.out;
  EXPECT_EQ(run("call /rand/rand < /dev/null").exit, 2);  // empty input is not JSON

  // Refusals (an unknown route, a library that will not load, input that is not JSON) give exit 2.
  // An unknown command gives exit 64.
  const ToolRun refused = run("call /rand/nothing '{}'");
  EXPECT_EQ(refused.exit, 2);
  EXPECT_NE(refused.out.find("0x21010003"), std::string::npos);

  const ToolRun badLib = run("call --lib /nonexistent.so /rand/rand '{}'");
  EXPECT_EQ(badLib.exit, 2);

  EXPECT_EQ(run("--help").exit, 0);
  EXPECT_EQ(run("frobnicate").exit, 64);
}

// Installed programs are started through a folder on PATH (here a link to the tool): the tool
// still finds the core library beside its real file.
TEST(Cli, RunsFromAFolderOnPath) {
  sigvale::test::TempProfile profile;
  const std::string onPath = profile.path("tools");
  ASSERT_EQ(std::system(("mkdir -p " + onPath + " && ln -s " + std::string(SIGVALE_BUILD_DIR) + "/bin/sigvale " +
                         onPath + "/sigvale").c_str()),
            0);
  // cd / means the working folder cannot supply the library, so the tool must find it through the
  // link to its real file.
  const ToolRun r = runCommand("cd / && PATH=" + onPath + ":\"$PATH\" sigvale call /rand/rand '{\"byteLen\":4}'");
  EXPECT_EQ(r.exit, 0) << r.out;
  EXPECT_NE(r.out.find("\"retCode\":0"), std::string::npos) << r.out;
}

// A refused request says which field is wrong, and codes carry their names.
TEST(Cli, RefusalsNameTheFieldAndCodesTheirMeaning) {
  sigvale::test::TempProfile profile;
  // Only fields that have problems get a line. certStoreName is valid, so it never appears, while
  // each wrong or missing field gets its own line.
  const ToolRun bad = run(R"(call /win/sign/signRaw '{"certStoreName":"My","b64cert":"no base64!","hashAlg":"50"}')");
  EXPECT_EQ(bad.exit, 2);
  for (const char* line : {"0x21010002 (a request field is missing", R"(field "b64cert" is not valid Base64)",
                           R"(field "hashAlg" is a string; expected: unsigned number)",
                           R"(field "inType" is missing (unsigned number))", R"(field "plainIsHash" is missing)"}) {
    EXPECT_NE(bad.out.find(line), std::string::npos) << line << "\n" << bad.out;
  }
  EXPECT_EQ(bad.out.find(R"(field "certStoreName")"), std::string::npos) << bad.out;
  EXPECT_NE(run("call /rand/nothing '{}'").out.find("0x21010003 (no such route"), std::string::npos);
  // A request that passes the field checks but fails in the library gives exit 1 and "the request
  // failed", not the exit 2 of a refusal.
  const ToolRun failed = run(R"(call /cert/verifyCert '{"b64Cert":"","b64CaCert":""}')");
  EXPECT_EQ(failed.exit, 1);
  EXPECT_NE(failed.out.find("the request failed: 0x"), std::string::npos) << failed.out;

  const ToolRun routes = run("routes");
  EXPECT_EQ(routes.exit, 0);
  EXPECT_NE(routes.out.find("/rand/rand\n  byteLen: unsigned number\n"), std::string::npos) << routes.out;
  // With the token edition's library, the route list has no /win/ routes and shows that edition's
  // own fields.
  const ToolRun token = run("routes --lib " + sigvale::test::CoreClient::tokenEditionPath());
  EXPECT_EQ(token.exit, 0);
  EXPECT_EQ(token.out.find("/win/"), std::string::npos) << token.out;
  EXPECT_EQ(token.out.find("knows no route"), std::string::npos) << token.out;
  EXPECT_NE(token.out.find("/dirirude/getcertinfo\n  certid: string\n  type: unsigned number\n"), std::string::npos)
      << token.out;
}

// The token edition refuses like the standard one, but answers a failed request with "ret".
TEST(Cli, TokenEditionRefusalsAndFailures) {
  sigvale::test::TempProfile profile;
  const std::string lib = " --lib " + sigvale::test::CoreClient::tokenEditionPath();
  // "type" is sent as a string and "certid" is left out, so both are reported.
  const ToolRun bad = run("call" + lib + R"( /dirirude/getcertinfo '{"type":"2"}')");
  EXPECT_EQ(bad.exit, 2);
  for (const char* line : {"0x21010002 (a request field is missing", R"(field "certid" is missing (string))",
                           R"(field "type" is a string; expected: unsigned number)"}) {
    EXPECT_NE(bad.out.find(line), std::string::npos) << line << "\n" << bad.out;
  }
  const ToolRun badKey = run("call" + lib +
                             R"( /dirirude/encryptFile '{"symmkey":"no base64!","symmiv":"","symmalg":1,"plainpath":"a"}')");
  EXPECT_EQ(badKey.exit, 2);
  for (const char* line : {R"(field "symmkey" is not valid Base64)", R"(field "encpath" is missing (string))"}) {
    EXPECT_NE(badKey.out.find(line), std::string::npos) << line << "\n" << badKey.out;
  }
  EXPECT_EQ(badKey.out.find(R"(field "symmiv")"), std::string::npos) << badKey.out;

  // No token provider is set up here: the lookup fails and the answer carries only "ret".
  const ToolRun failed = run("call" + lib + R"( /dirirude/exportSignCert '{"certid":"01"}')");
  EXPECT_EQ(failed.exit, 1);
  // 4294967295 is 0xFFFFFFFF. The JSON prints it as unsigned decimal, while the message prints it
  // in hex with its name.
  EXPECT_NE(failed.out.find("{\"ret\":4294967295}\n"), std::string::npos) << failed.out;
  EXPECT_NE(failed.out.find("the request failed: 0xFFFFFFFF (failed, or not found)"), std::string::npos) << failed.out;
  const ToolRun ok = run("call" + lib + R"( /dirirude/random '{"bytelen":4}')");
  EXPECT_EQ(ok.exit, 0) << ok.out;
  // 4 random bytes make one 3-byte group (4 characters) plus one byte (2 characters and "=="), so
  // 6 characters followed by "==".
  EXPECT_TRUE(std::regex_match(ok.out, std::regex(R"(\{"result":"[A-Za-z0-9+/]{6}==","ret":0\}\n)"))) << ok.out;
}

// The tool's table of routes and fields is the library's: every listed route of the edition takes
// exactly the listed fields (all present with their types: not refused; any one left out: refused).
// Gives how many listed routes the edition answers.
static size_t checkRouteFields(const sigvale::test::CoreClient& core) {
  size_t answered = 0;
  for (const sigvale::cli::RouteFields& route : sigvale::cli::knownRoutes()) {
    // A route that answers 0x21010003 even to "{}" is taken as absent from this edition, and only
    // the remaining routes are counted.
    if (core.callU8(route.route, "{}").code == 0x21010003u) continue;  // not in this edition
    ++answered;
    // Builds the parameters with every listed field except `without`, each given a value of its
    // type. For a route whose only field is byteLen, params(nullptr) gives {"byteLen":0} and
    // params("byteLen") gives {}.
    auto params = [&](const char* without) {
      std::string json = "{";
      for (const sigvale::cli::RouteField& f : route.fields) {
        if (without != nullptr && std::string(without) == f.name) continue;
        // The text starts as "{", so a comma goes only before the second and later fields.
        if (json.size() > 1) json += ",";
        json += std::string("\"") + f.name + "\":";
        switch (f.type) {
          case sigvale::cli::FieldType::String: json += "\"/nonexistent/x\""; break;
          case sigvale::cli::FieldType::Unsigned: json += "0"; break;
          case sigvale::cli::FieldType::Bool: json += "false"; break;
          case sigvale::cli::FieldType::Base64: json += "\"AAAA\""; break;
          case sigvale::cli::FieldType::StringList: json += "[\"NoSuchStore\"]"; break;
        }
      }
      return json + "}";
    };
    const std::string all = params(nullptr);
    // Only the absence of a missing-field refusal is checked, because values such as a nonexistent
    // path may still make the request fail for other reasons.
    EXPECT_NE(core.callU8(route.route, all).code, 0x21010002u) << route.route << " " << all;
    EXPECT_TRUE(sigvale::cli::fieldProblems(route, all).empty()) << route.route;
    for (const sigvale::cli::RouteField& f : route.fields) {
      const std::string missing = params(f.name);
      // Leaving out any one field must draw 0x21010002 from the library and exactly one problem
      // from fieldProblems, and that problem must name the field.
      EXPECT_EQ(core.callU8(route.route, missing).code, 0x21010002u) << route.route << " without " << f.name;
      const auto problems = sigvale::cli::fieldProblems(route, missing);
      EXPECT_EQ(problems.size(), 1u) << route.route;
      // Skips the index when the size check above has already failed.
      if (problems.empty()) continue;
      EXPECT_NE(problems[0].find(std::string("\"") + f.name + "\" is missing"), std::string::npos) << problems[0];
    }
  }
  return answered;
}

TEST(Cli, RouteFieldsAreTheLibrarysOwn) {
  sigvale::test::TempProfile profile;
  using sigvale::test::CoreClient;
  struct Edition {
    std::string path;
    size_t routes;
  };
  for (const Edition& edition :
       {Edition{CoreClient::standardEditionPath(), 31u}, Edition{CoreClient::tokenEditionPath(), 16u}}) {
    SCOPED_TRACE(edition.path);
    const CoreClient core(edition.path);
    EXPECT_EQ(checkRouteFields(core), edition.routes);
  }
}
