// COREEXT1.cfg parsing, the log the library starts from it, and secret masking.
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "core/gateway/Config.h"
#include "core/gateway/Log.h"
#include "tests/support/CoreClient.h"
#include "tests/support/TempProfile.h"

namespace fs = std::filesystem;
using namespace sigvale;

// The cases show the rules. Spaces and tabs around key and value are trimmed, and text after # is
// dropped. A later LOG overrides an earlier one, and only the first '=' splits the line. Lines
// without '=' or with an empty key are ignored, and the case of the value is kept as written.
TEST(Config, ParsingRules) {
  struct Case {
    const char* text;
    const char* log;  // expected value of LOG, or null when absent
  } cases[] = {
      {"LOG = ON # comment\n", "ON"},
      {"LOG=on\n", "on"},
      {"LOG=OFF\r\nLOG=ON\r\n", "ON"},
      {"# LOG=ON\n", nullptr},
      {" = ON\nLOG\n", nullptr},
      {"\tLOG\t=\tON \t", "ON"},
      {"LOG=a=b\n", "a=b"},
  };
  for (const auto& c : cases) {
    const ConfigMap m = parseConfig(c.text);
    const auto it = m.find("LOG");
    if (c.log == nullptr) {
      EXPECT_EQ(it, m.end()) << c.text;
    } else {
      ASSERT_NE(it, m.end()) << c.text;
      EXPECT_EQ(it->second, c.log) << c.text;
    }
  }
  // Empty text gives an empty map, with no entries.
  EXPECT_TRUE(parseConfig("").empty());
}

TEST(Log, SecretFieldsAreMasked) {
  std::ostringstream out;
  // The logger writes into an ostringstream at debug level, so the masked output can be searched
  // as text.
  auto logger = std::make_shared<spdlog::logger>("mask-test", std::make_shared<spdlog::sinks::ostream_sink_mt>(out));
  logger->set_level(spdlog::level::debug);
  setLogger(logger);
  logField("pin", u"123456");
  logField("userPassword", u"s3cret-pass");
  logField("certStoreNames", u"My");
  // The logger is detached before out goes out of scope, so later logging cannot reach the
  // destroyed stream.
  setLogger(nullptr);
  const std::string text = out.str();
  EXPECT_EQ(text.find("123456"), std::string::npos);
  EXPECT_EQ(text.find("s3cret-pass"), std::string::npos);
  EXPECT_NE(text.find("certStoreNames = My"), std::string::npos);
  // The pin value is replaced by six stars. certStoreNames is not a secret field and is printed
  // unchanged.
  EXPECT_NE(text.find("pin = ******"), std::string::npos);
}

namespace {

// A copy of the standard edition in its own folder, so that its module directory, configuration
// and log are the test's own and its logger is a fresh instance.
std::string installCopy(const test::TempProfile& profile, const std::string& name, const std::string& config) {
  // Each copy gets its own folder under the profile. A configuration file is written only for
  // non-empty text, so the empty case has no COREEXT1.cfg at all.
  const fs::path dir = fs::path(profile.root()) / name;
  fs::create_directories(dir);
  fs::copy_file(test::CoreClient::standardEditionPath(), dir / "lumsigvalecore.so");
  if (!config.empty()) test::writeFile((dir / "COREEXT1.cfg").string(), config);
  return (dir / "lumsigvalecore.so").string();
}

// Returns only the permission bits, or 0 when stat fails, so a missing file fails a 0700 or 0600
// expectation.
unsigned modeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

}  // namespace

// The cases show the value checks are case-sensitive. LOG must be "ON" for any log, so "on" gives
// none. LOG.LEVEL "Debug" is not recognised and falls back to the default INFO line.
TEST(Log, InitWritesBannerAndLevelLines) {
  test::TempProfile profile;
  struct Case {
    std::string config;
    std::string levelLine;  // empty: no log at all
  } cases[] = {
      {"LOG = ON # on\nLOG.LEVEL=DEBUG\n", "[ debug  ] lum sigvale core LOG LEVEL : DEBUG"},
      {"LOG=ON\nLOG.LEVEL=Debug\n", "[  info  ] lum sigvale core LOG LEVEL : DEFAULT(INFO)"},
      {"LOG=ON\nLOG.LEVEL=INFO\n", "[  info  ] lum sigvale core LOG LEVEL : INFO"},
      {"LOG=on\n", ""},
      {"", ""},
  };
  int n = 0;
  // With mask 022, new files would normally be 0644 and folders 0755. The 0600 and 0700 checks
  // therefore prove the library sets the modes itself.
  const mode_t previousMask = umask(022);  // the usual mask: the log must be private without help
  for (const auto& c : cases) {
    // Each case gets its own library copy, so logs and loggers of different cases never mix.
    const std::string lib = installCopy(profile, "lib" + std::to_string(n++), c.config);
    test::CoreClient core(lib);
    core.init();
    core.init();  // a second init neither fails nor adds a logger
    // A request after init shows the library works whether or not a log was opened.
    ASSERT_EQ(core.callU8("/rand/rand", R"({"byteLen":2})").code, 0u);
    const fs::path logFile = fs::path(lib).parent_path() / "log" / "lumsigvalecore.so.log";
    if (c.levelLine.empty()) {
      EXPECT_FALSE(fs::exists(logFile)) << c.config;
      continue;
    }
    const std::string text = test::readFile(logFile.string());
    EXPECT_NE(text.find("] [lumsigvalecore.so] [  info  ] lum sigvale core LOG  : ON\n"), std::string::npos);
    EXPECT_NE(text.find("lum sigvale core VER  : 3.6.0.2\n"), std::string::npos);
    EXPECT_NE(text.find("lum sigvale core ARCH : x86\n"), std::string::npos);
    EXPECT_NE(text.find("lum sigvale core TYPE : release\n"), std::string::npos);
    EXPECT_NE(text.find(c.levelLine), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n') >= 5, true);
    // find and rfind meet only when the banner line appears once, even though init ran twice.
    EXPECT_EQ(text.find("LOG  : ON"), text.rfind("LOG  : ON"));  // banner written once
    EXPECT_EQ(modeOf(logFile.parent_path().string()), 0700u);
    EXPECT_EQ(modeOf(logFile.string()), 0600u);
  }
  umask(previousMask);
}

TEST(Log, RotatesWhenAWriteWouldPassTheLimit) {
  test::TempProfile profile;
  const std::string lib = installCopy(profile, "rot", "LOG=ON\n");
  const fs::path logDir = fs::path(lib).parent_path() / "log";
  fs::create_directories(logDir);
  // The log starts ten bytes short of 3145728 bytes, so writing the banner would pass that size
  // and triggers rotation first.
  const std::string nearlyFull(3145728 - 10, 'x');
  test::writeFile((logDir / "lumsigvalecore.so.log").string(), nearlyFull);
  test::writeFile((logDir / "lumsigvalecore.so.2.log").string(), "second");
  test::writeFile((logDir / "lumsigvalecore.so.3.log").string(), "oldest");
  test::CoreClient core(lib);
  core.init();
  EXPECT_EQ(test::readFile((logDir / "lumsigvalecore.so.1.log").string()), nearlyFull);
  EXPECT_NE(test::readFile((logDir / "lumsigvalecore.so.log").string()).find("LOG  : ON"), std::string::npos);
  // Rotation shifts each file up one number: the current log becomes .1 and the old .2 becomes .3,
  // while the old .3 is discarded.
  EXPECT_EQ(test::readFile((logDir / "lumsigvalecore.so.3.log").string()), "second");  // oldest dropped
  EXPECT_EQ(modeOf((logDir / "lumsigvalecore.so.log").string()), 0600u);  // made anew at the rotation
}
