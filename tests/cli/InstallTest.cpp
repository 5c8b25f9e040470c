// `cmake --install` into a fresh prefix, then the programs used from there as a user would: from
// PATH, the bridge started by activation and loading the core library beside it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "bridge/BridgeIdentity.h"
#include "platform/objsrv/Activation.h"
#include "platform/objsrv/ServerSettings.h"
#include "platform/registry/Registry.h"
#include "platform/text/Utf.h"
#include "tests/support/Shell.h"
#include "tests/support/TempProfile.h"

using namespace sigvale::platform;
using sigvale::test::runShell;
using sigvale::test::shellQuote;

namespace {

// lstat does not follow links, so this tells a link apart from its target. isFile uses stat, which
// follows them.
bool isLink(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool isFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

TEST(Install, ProgramsWorkFromThePrefix) {
  sigvale::test::TempProfile profile;
  const std::string prefix = profile.path("prefix");
  const auto installed = runShell("cmake --install " + shellQuote(SIGVALE_BUILD_DIR) + " --prefix " +
                                  shellQuote(prefix) + " 2>&1");
  ASSERT_EQ(installed.status, 0) << installed.output;
  const std::string lib = prefix + "/lib/sigvale/";
  // The real files live in lib/sigvale, with the token edition in its own token/ subfolder, and
  // bin holds only links to them.
  for (const char* file : {"lumsigvalecore.so", "kelui.so", "sigvalenativeactivex", "LumSigvale", "sigvale", "softskf.so",
                           "softskf-tool", "token/lumsigvalecore.so", "token/kelui.so"}) {
    EXPECT_TRUE(isFile(lib + file)) << file;
  }
  for (const char* program : {"sigvale", "sigvalenativeactivex", "LumSigvale", "softskf-tool"}) {
    EXPECT_TRUE(isLink(prefix + "/bin/" + program)) << program;
  }
  EXPECT_TRUE(isFile(prefix + "/share/sigvale/web/sigvale-client.js"));

  // Starts from / with the prefix's bin first on PATH, so each program runs from the installed
  // prefix.
  const std::string path = "cd / && PATH=" + shellQuote(prefix + "/bin") + ":\"$PATH\" ";
  const auto call = runShell(path + "sigvale call /rand/rand '{\"byteLen\":8}' 2>&1");
  EXPECT_EQ(call.status, 0) << call.output;
  const auto registered = runShell(path + "softskf-tool register --registry 2>&1");
  EXPECT_EQ(registered.status, 0) << registered.output;
  // The registration records the library's path inside the prefix.
  EXPECT_NE(registered.output.find(lib + "softskf.so"), std::string::npos) << registered.output;
  EXPECT_EQ(runShell(path + "sigvalenativeactivex --help >/dev/null 2>&1").status, 0);

  // The bridge registered from the prefix is started by activation and answers through the core
  // library beside it.
  ASSERT_EQ(runShell(path + "sigvalenativeactivex /RegServerPerUser 2>&1").status, 0);
  {
    // The key is written and then closed at the end of the block, before activation starts the
    // bridge. IdleExitMs of 200 lets the bridge end soon after it is released.
    RegKey settings;
    ASSERT_EQ(settings.create(HKEY_CURRENT_USER, objsrv::serverSettingsKey("sigvalenativeactivex")), ERROR_SUCCESS);
    settings.setDword(u"Port", 0);
    settings.setDword(u"IdleExitMs", 200);
  }
  std::unique_ptr<objsrv::ObjectConnection> bridge;
  std::string why;
  ASSERT_EQ(objsrv::createInstance(sigvale::bridge::kClsidSigvaleCls, bridge, why), objsrv::S_OK) << why;
  const objsrv::CallResult r = bridge->call(u"hdlReqU16", {objsrv::Variant{std::u16string(u"/rand/rand")},
                                                          objsrv::Variant{std::u16string(u"{\"byteLen\":4}")}});
  ASSERT_TRUE(r.succeeded()) << sigvale::text::toU8(r.error.description);
  EXPECT_NE(sigvale::text::toU8(std::get<std::u16string>(r.value)).find("\"retCode\":0"), std::string::npos);
  long pid = 0;
  // The bridge's process id is read from a file in the profile named by the lowercase class id. If
  // the file is not read, pid stays 0 and the wait below is skipped.
  std::ifstream(profile.root() + "/run/objsrv/c453f411-c676-44b6-ad8c-18688bc5ecfc") >> pid;
  bridge.reset();
  // Releasing the connection should let the bridge exit. Liveness is polled with signal 0 every 50
  // ms, up to 100 times, about 5 seconds in all.
  for (int i = 0; i < 100 && pid > 0 && kill(static_cast<pid_t>(pid), 0) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (pid > 0 && kill(static_cast<pid_t>(pid), 0) == 0) {
    // A bridge still running is killed, so it does not outlive the test, and the failure is
    // recorded.
    kill(static_cast<pid_t>(pid), SIGKILL);
    ADD_FAILURE() << "the installed bridge did not end when unused";
  }
}
