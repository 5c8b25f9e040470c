// scripts/run.sh as a user runs it, on programs already built: the demo keeps serving after a
// page came and went (past the bridge's idle time and the time after which it closes a quiet
// connection), the printed address answers HEAD, "/" leads to the demo page, and Ctrl-C
// (SIGINT) ends it all with exit status 0.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/objsrv/ServerSettings.h"
#include "platform/registry/Registry.h"
#include "tests/support/Shell.h"
#include "tests/support/TempProfile.h"

using namespace sigvale::platform;
using sigvale::test::runShell;
using sigvale::test::shellQuote;

namespace {

const std::string kSource = SIGVALE_SOURCE_DIR;

std::string fileText(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool alive(pid_t pid) { return pid > 0 && kill(pid, 0) == 0; }

// Runs a node module snippet; its output.
sigvale::test::ShellResult node(const std::string& script) {
  return runShell("node --input-type=module -e " + shellQuote(script) + " 2>&1");
}

}  // namespace

TEST(RunScript, DemoServesUntilCtrlCAndAnswersHeadAndRoot) {
  if (runShell("command -v node").status != 0) GTEST_SKIP() << "node is not installed; run.sh test skipped";
  sigvale::test::TempProfile profile;
  {
    RegKey settings;
    ASSERT_EQ(settings.create(HKEY_CURRENT_USER, objsrv::serverSettingsKey("sigvalenativeactivex")), ERROR_SUCCESS);
    settings.setDword(u"Port", 0);
    settings.setDword(u"IdleExitMs", 300);
    settings.setDword(u"IdleTimeoutMs", 1500);  // quiet connections are closed: the held one is kept busy
  }
  const std::string out = profile.path("run.out");
  const pid_t run = fork();
  if (run == 0) {
    signal(SIGINT, SIG_DFL);  // as in a terminal, where Ctrl-C reaches the script
    setenv("SIGVALE_DEMO_BIN", (std::string(SIGVALE_BUILD_DIR) + "/bin").c_str(), 1);
    setenv("SIGVALE_DEMO_PORT", "0", 1);
    freopen(out.c_str(), "w", stdout);
    dup2(fileno(stdout), STDERR_FILENO);
    execlp("bash", "bash", (kSource + "/scripts/run.sh").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string address;
  for (int i = 0; i < 1200 && address.empty() && alive(run); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string text = fileText(out);
    const auto at = text.find("open: ");
    if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
      address = text.substr(at + 6, text.find('\n', at) - at - 6);
    }
  }
  ASSERT_FALSE(address.empty()) << fileText(out);
  long bridge = 0, bridgePort = 0;
  std::ifstream(profile.root() + "/run/objsrv/c453f411-c676-44b6-ad8c-18688bc5ecfc") >> bridge >> bridgePort;
  ASSERT_TRUE(alive(static_cast<pid_t>(bridge)));

  const std::string origin = address.substr(0, address.find("/demo/"));
  const auto head = node("const r = await fetch('" + address + "', {method: 'HEAD'}); console.log(r.status);");
  EXPECT_EQ(head.output, "200\n");
  const auto root = node("const r = await fetch('" + origin + "/?port=1', {redirect: 'manual'}); "
                         "console.log(r.status, r.headers.get('location'));");
  EXPECT_EQ(root.output, "302 /demo/?port=1\n");

  // A page comes and goes; the demo outlives the bridge's idle time and its quiet-connection time.
  const auto page = node("import { holdBridgeObject } from '" + kSource + "/web/serve.mjs'; const s = await "
                         "holdBridgeObject(" + std::to_string(bridgePort) + "); s.destroy(); console.log('ok');");
  EXPECT_EQ(page.output, "ok\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  EXPECT_TRUE(alive(static_cast<pid_t>(bridge))) << fileText(out);
  int status = 0;
  ASSERT_EQ(waitpid(run, &status, WNOHANG), 0) << fileText(out);

  kill(run, SIGINT);
  ASSERT_EQ(waitpid(run, &status, 0), run);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << fileText(out);
  for (int i = 0; i < 50 && alive(static_cast<pid_t>(bridge)); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_FALSE(alive(static_cast<pid_t>(bridge)));
}
