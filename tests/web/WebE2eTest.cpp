// The demo page in headless Chromium against a running bridge and legacy assistant, on a profile
// prepared the way scripts/run.sh prepares it (a demo certificate in "My"). Skipped, saying why, only when the
// browser, its driver or node cannot be found.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <thread>

#include "platform/objsrv/ServerSettings.h"
#include "platform/registry/Registry.h"
#include "platform/text/Utf.h"
#include "tests/support/Shell.h"
#include "tests/support/TempProfile.h"

using namespace sigvale::platform;

namespace {

// Every helper program is looked up in the bin directory under the build directory that
// SIGVALE_BUILD_DIR names at compile time.
const std::string kBinDir = std::string(SIGVALE_BUILD_DIR) + "/bin";
const std::string kBridge = kBinDir + "/sigvalenativeactivex";

bool onPath(const std::string& program) {
  // The shell's "command -v" exits with 0 only when it can resolve the program, so this is true
  // exactly when the tool can be started by name.
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A port nothing listens on now (the page server takes it right after).
int freeLoopbackPort() {
  // The socket is bound to loopback with port 0, so the kernel picks a free port, and getsockname
  // reads that port back.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(a);
  const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
                  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0;
  // The socket is closed before the port is returned so that the page server can bind the same
  // port; if bind or getsockname failed, the result is -1.
  close(fd);
  return ok ? ntohs(a.sin_port) : -1;
}

// Runs a node script; its exit status and output (both streams).
int runNode(const std::string& arguments, std::string& output) {
  // Merging stderr into stdout lets a failing script's messages show up in the test output.
  FILE* p = popen(("node " + arguments + " 2>&1").c_str(), "r");
  if (p == nullptr) return -1;
  std::array<char, 512> buf{};
  while (fgets(buf.data(), buf.size(), p) != nullptr) output += buf.data();
  // pclose gives a wait status rather than a plain exit code, which is why the caller decodes it
  // with WIFEXITED/WEXITSTATUS.
  return pclose(p);
}

// The process id and port in a server's run record once `server` has written it.
bool waitForRunRecord(const sigvale::test::TempProfile& profile, const std::string& clsid, pid_t server, long& port) {
  long pid = 0;
  // The loop tries at most 500 times at 20 ms each, about 10 s, and stops as soon as the record
  // names `server`, so a record left by another process is not taken.
  for (int i = 0; i < 500 && pid != server; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream f(profile.root() + "/run/objsrv/" + clsid);
    f >> pid >> port;
  }
  return pid == server;
}

pid_t startProgram(const std::string& exe) {
  const pid_t pid = fork();
  if (pid == 0) {
    // The child gets no arguments; if exec fails, _exit(127) ends it without running the parent's
    // exit handlers.
    execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

void expectAllChecksPassed(int status, const std::string& output) {
  std::cout << output;
  // Both a zero exit and the marker line below are required; the output is always printed so that
  // a run which passes can still be read.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_NE(output.find("all browser checks passed"), std::string::npos);
}

// The demo certificate in "My", as scripts/run.sh gives it.
void prepareDemoProfile() {
  const auto prepared = sigvale::test::runShell("bash " + sigvale::test::shellQuote(std::string(SIGVALE_SOURCE_DIR) +
                                                "/scripts/demo-profile.sh") + " " + sigvale::test::shellQuote(kBinDir));
  // The script receives the quoted bin directory, so it uses the binaries of this build.
  ASSERT_EQ(prepared.status, 0) << prepared.output;
}

// Registers the legacy assistant on a free port and starts it; its process id (0 on failure).
pid_t startLegacyServer(const sigvale::test::TempProfile& profile, long& port) {
  const std::string legacy = kBinDir + "/LumSigvale";
  // If per-user registration fails, the result is 0 and no process is started.
  if (sigvale::test::runShell(sigvale::test::shellQuote(legacy) + " /RegServerPerUser").status != 0) return 0;
  RegKey settings;
  if (settings.create(HKEY_CURRENT_USER, objsrv::serverSettingsKey("LumSigvale")) != ERROR_SUCCESS) return 0;
  // Port 0 is stored, and the port actually used is then read back from the run record.
  settings.setDword(u"Port", 0);
  settings.reset();
  const pid_t server = startProgram(legacy);
  if (waitForRunRecord(profile, "5b2f14e0-6adf-486f-92be-939d676f4eaf", server, port)) return server;
  // On a timeout the child is ended and reaped so that no server outlives the test; the 0 result
  // is never a real child pid.
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  return 0;
}

}  // namespace

// Nobody can be asked about an origin off the list: such pages are refused.
#define SKIP_WITHOUT_BROWSER()                                                                                  \
  for (const char* tool : {"chromium", "chromedriver", "node"}) {                                              \
    if (!onPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh installs it); browser test skipped"; \
  }                                                                                                             \
  setenv("SIGVALE_PIN_PROGRAM", "/nonexistent/pinentry", 1)

TEST(WebClient, DemoPageInHeadlessChromium) {
  // After the tool check, the macro sets SIGVALE_PIN_PROGRAM for this process, so every program
  // started below inherits it.
  SKIP_WITHOUT_BROWSER();
  sigvale::test::TempProfile profile;
  prepareDemoProfile();
  RegKey settings;
  ASSERT_EQ(settings.create(HKEY_CURRENT_USER, objsrv::serverSettingsKey("sigvalenativeactivex")), ERROR_SUCCESS);
  settings.setDword(u"Port", 0);
  const int webPort = freeLoopbackPort();
  ASSERT_GT(webPort, 0);
  // The allowed origin uses the same port the page server will take, so it matches the page as
  // served.
  settings.setMultiString(u"AllowedOrigins", {sigvale::text::toU16("http://allowed.test:" + std::to_string(webPort))});
  settings.reset();
  // The demo page's own origin is approved as scripts/run.sh approves it.
  const auto approved = sigvale::test::runShell(sigvale::test::shellQuote(kBinDir + "/sigvale") +
                                                " origins allow http://127.0.0.1:" + std::to_string(webPort));
  ASSERT_EQ(approved.status, 0) << approved.output;

  // The bridge starts only after its settings key is filled in and released.
  const pid_t bridge = startProgram(kBridge);
  long port = 0;
  ASSERT_TRUE(waitForRunRecord(profile, "c453f411-c676-44b6-ad8c-18688bc5ecfc", bridge, port))
      << "the bridge did not start";

  std::string output;
  const int status = runNode(std::string(SIGVALE_SOURCE_DIR) + "/tests/web/e2e.mjs --bridge-port " +
                                 std::to_string(port) + " --web-port " + std::to_string(webPort) + " --demo-cert " +
                                 sigvale::test::shellQuote(profile.root() + "/demo-ca/user.pem") + " --sigvale " +
                                 sigvale::test::shellQuote(kBinDir + "/sigvale"),
                             output);
  // The bridge is stopped and reaped before the result is judged, so it is gone whether or not the
  // checks pass.
  kill(bridge, SIGTERM);
  waitpid(bridge, nullptr, 0);

  expectAllChecksPassed(status, output);
}

TEST(WebClient, LegacyObjectInHeadlessChromium) {
  SKIP_WITHOUT_BROWSER();
  sigvale::test::TempProfile profile;
  long port = 0;
  // No demo profile is prepared here; only the legacy assistant is exercised.
  const pid_t server = startLegacyServer(profile, port);
  ASSERT_NE(server, 0) << "the legacy server did not start";
  std::string output;
  const int status = runNode(std::string(SIGVALE_SOURCE_DIR) + "/tests/web/legacy-e2e.mjs --legacy-port " +
                                 std::to_string(port) + " --version 3.6.0.2 --sigvale " +
                                 sigvale::test::shellQuote(kBinDir + "/sigvale"),
                             output);
  // The server is stopped and reaped before the result is judged, as in the test above.
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);

  expectAllChecksPassed(status, output);
}

TEST(WebClient, LegacyPartOfTheDemoPage) {
  SKIP_WITHOUT_BROWSER();
  sigvale::test::TempProfile profile;
  prepareDemoProfile();
  long port = 0;
  // This test needs both the demo certificate from the profile and a running legacy server.
  const pid_t server = startLegacyServer(profile, port);
  ASSERT_NE(server, 0) << "the legacy server did not start";
  std::string output;
  const int status = runNode(std::string(SIGVALE_SOURCE_DIR) + "/tests/web/legacy-demo-e2e.mjs --legacy-port " +
                                 std::to_string(port) + " --version 3.6.0.2 --demo-cert " +
                                 sigvale::test::shellQuote(profile.root() + "/demo-ca/user.pem") + " --sigvale " +
                                 sigvale::test::shellQuote(kBinDir + "/sigvale"),
                             output);
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);

  expectAllChecksPassed(status, output);
}
