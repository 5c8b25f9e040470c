// The command-line host, run as a user runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <regex>

#include "tests/support/TempProfile.h"

namespace {

struct ToolRun {
  int exit;
  std::string out;
};

ToolRun run(const std::string& args) {
  const std::string cmd = std::string(SIGVALE_BUILD_DIR) + "/bin/sigvale " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  const int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

}  // namespace

TEST(Cli, CallExitCodesAndOutput) {
  sigvale::test::TempProfile profile;
  const ToolRun ok = run("call /rand/rand '{\"byteLen\":16}'");
  EXPECT_EQ(ok.exit, 0);
  EXPECT_TRUE(std::regex_match(ok.out, std::regex(R"(\{"rand":"[A-Za-z0-9+/]{22}==","retCode":0,"retMsg":"success"\}\n)")))
      << ok.out;

  const ToolRun u16 = run("call --utf16 /rand/rand '{\"byteLen\":3}'");
  EXPECT_EQ(u16.exit, 0);
  EXPECT_NE(u16.out.find("\"retCode\":0"), std::string::npos);

  const std::string input = profile.path("params.json");
  sigvale::test::writeFile(input, "{\"byteLen\":1}");
  const ToolRun viaStdin = run("call /rand/rand < " + input);
  EXPECT_EQ(viaStdin.exit, 0) << viaStdin.out;
  EXPECT_EQ(run("call /rand/rand < /dev/null").exit, 2);  // empty input is not JSON

  const ToolRun refused = run("call /rand/nothing '{}'");
  EXPECT_EQ(refused.exit, 2);
  EXPECT_NE(refused.out.find("0x21010003"), std::string::npos);

  const ToolRun badLib = run("call --lib /nonexistent.so /rand/rand '{}'");
  EXPECT_EQ(badLib.exit, 2);

  EXPECT_EQ(run("--help").exit, 0);
  EXPECT_EQ(run("frobnicate").exit, 64);
}
