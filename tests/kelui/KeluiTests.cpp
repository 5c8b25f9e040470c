// The PIN dialog library as the core library calls it: GPBG with the dialog texts and a
// 240-byte buffer, answered through a scripted pinentry that speaks Assuan.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "tests/support/TempProfile.h"

namespace {

using Gpbg = int32_t (*)(const char16_t*, const char16_t*, const char16_t*, unsigned char*, uint32_t*, uint32_t*);

// Loads kelui.so once from the build's bin directory and caches GPBG in a function-local static. A
// failed dlopen or a missing symbol throws, and because a static whose initialiser threw stays
// uninitialised, the next call tries again.
Gpbg gpbg() {
  static Gpbg fn = [] {
    std::string path = std::string(SIGVALE_BIN_DIR) + "/kelui.so";
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) throw std::runtime_error(dlerror());
    auto f = reinterpret_cast<Gpbg>(dlsym(lib, "GPBG"));
    if (!f) throw std::runtime_error("GPBG not exported");
    return f;
  }();
  return fn;
}

// A pinentry stand-in: greets, logs each command, and answers GETPIN as FAKE_MODE says.
const char* kFakePinentry = R"(#!/bin/sh
echo "OK Pleased to meet you"
while IFS= read -r line; do
  printf '%s\n' "$line" >> "$FAKE_LOG"
  case "$line" in
    GETPIN)
      case "$FAKE_MODE" in
        pin) echo "S PASSPHRASE_QUALITY 0"; echo "# a comment"; printf 'D %s\n' "$FAKE_PIN"; echo OK ;;
        split) printf 'D %s\n' "1234"; printf 'D %s\n' "56%25"; echo OK ;;
        cancel) echo "ERR 83886179 Operation cancelled <Pinentry>" ;;
        die) exit 1 ;;
        hang) exec sleep 30 ;;
      esac ;;
    BYE) echo "OK closing connection"; exit 0 ;;
    *) echo OK ;;
  esac
done
)";

class KeluiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test writes the script into its own temporary profile, executable by the owner only.
    // The environment then points the library at the script and the log, and any inherited timeout
    // is removed so only the timeout test sets one.
    script_ = profile_.path("fake-pinentry");
    sigvale::test::writeFile(script_, kFakePinentry);
    chmod(script_.c_str(), 0700);
    log_ = profile_.path("pinentry.log");
    setenv("SIGVALE_PIN_PROGRAM", script_.c_str(), 1);
    setenv("FAKE_LOG", log_.c_str(), 1);
    unsetenv("SIGVALE_PIN_TIMEOUT");
  }
  // Environment variables are process-wide, so they are cleared to keep one test's mode, PIN or
  // timeout from reaching the next.
  void TearDown() override {
    for (const char* v : {"SIGVALE_PIN_PROGRAM", "FAKE_LOG", "FAKE_MODE", "FAKE_PIN", "SIGVALE_PIN_TIMEOUT"}) unsetenv(v);
  }

  // Calls GPBG as the system does; answers the text up to the first NUL.
  std::string ask(const std::string& mode, const std::string& pin, int32_t* rv = nullptr,
                  const char16_t* text2 = u"") {
    setenv("FAKE_MODE", mode.c_str(), 1);
    setenv("FAKE_PIN", pin.c_str(), 1);
    // GPBG gets 240 bytes, followed by 16 guard bytes of 0xEE. The loop below fails if any guard
    // byte changes, and size must come back as 240.
    unsigned char buf[240 + 16];
    std::memset(buf, 0, 240);
    std::memset(buf + 240, 0xEE, 16);
    uint32_t size = 240, out = 0;
    int32_t r = gpbg()(u"", text2, u"", buf, &size, &out);
    if (rv) *rv = r;
    for (int i = 240; i < 256; ++i) EXPECT_EQ(buf[i], 0xEE) << "written past the buffer";
    EXPECT_EQ(size, 240u);
    // The buffer is read as a C string, so a buffer left zeroed returns "", and a filled one ends
    // at its NUL.
    return std::string(reinterpret_cast<char*>(buf));
  }

  // A log that was never written reads as empty instead of throwing.
  std::string log() {
    try {
      return sigvale::test::readFile(log_);
    } catch (...) {
      return {};
    }
  }

  sigvale::test::TempProfile profile_;
  std::string script_, log_;
};

TEST_F(KeluiTest, EnteredPinFillsTheBuffer) {
  struct Case {
    const char* mode;
    std::string sent;  // as the pinentry writes it (Assuan-escaped)
    std::string pin;   // as the buffer must hold it
  };
  // In split mode, "1234" and "56%25" arrive as two D lines, which are joined and unescaped to
  // "123456%". 239 sevens plus the NUL fill exactly 240 bytes.
  const Case cases[] = {
      {"pin", "123456", "123456"},
      {"pin", "ab%25cd%0Aef", "ab%cd\nef"},
      {"pin", "\xE5\xAF\x86\xE7\xA0\x81" "12", "\xE5\xAF\x86\xE7\xA0\x81" "12"},  // UTF-8 passes unchanged
      {"split", "", "123456%"},
      {"pin", std::string(239, '7'), std::string(239, '7')},  // the longest that leaves room for the NUL
  };
  for (const Case& c : cases) {
    int32_t rv = -1;
    EXPECT_EQ(ask(c.mode, c.sent, &rv), c.pin) << c.sent;
    EXPECT_EQ(rv, 0) << c.sent;
  }
}

TEST_F(KeluiTest, CancelAndFailuresLeaveTheBufferEmpty) {
  struct Case {
    const char* what;
    const char* mode;
    std::string pin;
    int32_t rv;
  };
  // Only a cancel gives 1. A dying pinentry, a 240-byte PIN with no room for its NUL, and %G1
  // (which is not two hex digits) all give 2.
  const Case cases[] = {
      {"user cancels", "cancel", "", 1},
      {"pinentry dies", "die", "", 2},
      {"PIN too long for the buffer", "pin", std::string(240, '7'), 2},
      {"broken escape", "pin", "12%G1", 2},
  };
  for (const Case& c : cases) {
    int32_t rv = -1;
    EXPECT_EQ(ask(c.mode, c.pin, &rv), "") << c.what;
    EXPECT_EQ(rv, c.rv) << c.what;
  }
  // A PIN program path that does not exist also gives 2 and an empty buffer.
  setenv("SIGVALE_PIN_PROGRAM", profile_.path("no-such-program").c_str(), 1);
  int32_t rv = -1;
  EXPECT_EQ(ask("pin", "123456", &rv), "");
  EXPECT_EQ(rv, 2);
}

TEST_F(KeluiTest, UnansweredDialogTimesOut) {
  // With a one-second timeout, the hanging pinentry must be abandoned, and the ten-second bound
  // stays well under the script's 30-second sleep.
  setenv("SIGVALE_PIN_TIMEOUT", "1", 1);
  auto start = std::chrono::steady_clock::now();
  int32_t rv = -1;
  EXPECT_EQ(ask("hang", "", &rv), "");
  EXPECT_EQ(rv, 2);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// The newline and percent sign of the description must reach the pinentry as %0A and %25. The
// session must end with BYE, and the entered PIN must appear nowhere in the command log.
TEST_F(KeluiTest, DialogTextReachesThePinentryEscapedAndThePinIsNotSentBack) {
  ask("pin", "9876543", nullptr, u"Token A\nPIN 100%");
  std::string l = log();
  EXPECT_NE(l.find("SETDESC Token A%0APIN 100%25\n"), std::string::npos) << l;
  EXPECT_NE(l.find("GETPIN\n"), std::string::npos) << l;
  EXPECT_NE(l.find("BYE\n"), std::string::npos) << l;
  EXPECT_EQ(l.find("9876543"), std::string::npos) << l;
}

}  // namespace
