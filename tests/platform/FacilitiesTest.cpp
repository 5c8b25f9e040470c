// UUIDs, the file chooser, the process walk, the Program Files folder, library loading.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <set>

#include "platform/dialog/FileDialog.h"
#include "platform/module/ProgramFiles.h"
#include "platform/process/Processes.h"
#include "platform/registry/Registry.h"
#include "platform/text/Utf.h"
#include "platform/uuid/Uuid.h"
#include "tests/support/TempProfile.h"

using namespace sigvale::platform;

namespace {

// Fixture giving each test a temporary profile. TearDown clears the chooser variable and closes
// the registry databases, so no test inherits another's chooser setting or open registry
// connection.
class FacilitiesTest : public ::testing::Test {
 protected:
  sigvale::test::TempProfile profile;
  void TearDown() override {
    unsetenv("SIGVALE_FILE_CHOOSER");
    registryCloseDatabases();
  }
  // A chooser script that records its arguments and answers with `answer` and `exitCode`.
  std::string chooser(const std::string& answer, int exitCode) {
    // The script writes each argument on its own line to args.txt, so the test can compare the
    // exact command line it received. It then prints the answer on stdout and exits with the given
    // code. chmod 0700 makes it executable by its owner.
    const std::string path = profile.path("chooser.sh");
    sigvale::test::writeFile(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                       profile.path("args.txt") + "'\nprintf '%s\\n' '" + answer + "'\nexit " +
                                       std::to_string(exitCode) + "\n");
    chmod(path.c_str(), 0700);
    return path;
  }
};

TEST_F(FacilitiesTest, UuidsAreRandomVersion4LowerCase) {
  // Version 4 shape: the third group starts with 4, the fourth group starts with 8, 9, a or b, and
  // every hex digit is lower case.
  const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::u16string> seen;
  for (int i = 0; i < 64; ++i) {
    const std::u16string u = newUuidString();
    EXPECT_TRUE(std::regex_match(sigvale::text::toU8(u), shape)) << sigvale::text::toU8(u);
    seen.insert(u);
  }
  // 64 entries in the set means none of the 64 generated strings repeated.
  EXPECT_EQ(seen.size(), 64u);
  // Data1 prints as 8 digits and Data2 and Data3 as 4 each. The first two Data4 bytes form the
  // fourth group and the other six the last group, and the upper-case hex input comes out lower
  // case.
  const UUID fixed{0x01234567, 0x89AB, 0x4CDE, {0x8F, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD}};
  EXPECT_EQ(UuidToStringW(fixed), u"01234567-89ab-4cde-8f01-23456789abcd");
}

TEST_F(FacilitiesTest, FileChooserIsScriptedThroughTheSetting) {
  const std::string existing = profile.path("chosen file.txt");
  sigvale::test::writeFile(existing, "x");
  setenv("SIGVALE_FILE_CHOOSER", chooser(existing, 0).c_str(), 1);
  FileDialogRequest req;
  req.title = u"Pick \u00e9";
  // The expected arguments show each name|pattern pair becoming one --file-filter, with the
  // semicolons turned into spaces. For example, "Text|*.txt;*.log" becomes "Text | *.txt *.log",
  // and the trailing pipe adds no empty filter.
  req.filter = u"Text|*.txt;*.log|All|*.*|";
  EXPECT_EQ(runFileDialog(req), sigvale::text::toU16(existing));
  EXPECT_EQ(sigvale::test::readFile(profile.path("args.txt")),
            "--file-selection\n--title=Pick \u00e9\n--file-filter=Text | *.txt *.log\n--file-filter=All | *.*\n");
  // An open dialog answers only existing files; a save dialog any path.
  setenv("SIGVALE_FILE_CHOOSER", chooser(profile.path("new.txt"), 0).c_str(), 1);
  // new.txt was never created, so in the default open mode the chooser's answer is dropped and the
  // result is empty.
  EXPECT_EQ(runFileDialog(req), u"");
  req.open = false;
  EXPECT_EQ(runFileDialog(req), sigvale::text::toU16(profile.path("new.txt")));
  // Cancel (exit 1) and a missing program give an empty answer.
  setenv("SIGVALE_FILE_CHOOSER", chooser(existing, 1).c_str(), 1);
  EXPECT_EQ(runFileDialog(req), u"");
  setenv("SIGVALE_FILE_CHOOSER", profile.path("no-such-program").c_str(), 1);
  EXPECT_EQ(runFileDialog(req), u"");
  // The registry setting is used when the environment names none.
  unsetenv("SIGVALE_FILE_CHOOSER");
  RegKey k;
  ASSERT_EQ(k.create(HKEY_CURRENT_USER, u"Software\\Sigvale\\Settings"), ERROR_SUCCESS);
  ASSERT_EQ(k.setString(u"FileChooser", sigvale::text::toU16(chooser(existing, 0))), ERROR_SUCCESS);
  // Once the environment variable is unset, fileChooserProgram returns the FileChooser string from
  // HKCU Software\Sigvale\Settings as a UTF-8 path.
  EXPECT_EQ(fileChooserProgram(), profile.path("chooser.sh"));
}

TEST_F(FacilitiesTest, ProcessWalkFindsAndKillsAChild) {
  // The child replaces itself with sleep 30 so it stays alive while the parent looks for it. If
  // exec fails, _exit(127) ends the child without running any test code.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  bool found = false;
  // Polls up to 50 times, 20 ms apart (about one second), because right after fork the child may
  // not yet show as sleep.
  for (int attempt = 0; attempt < 50 && !found; ++attempt) {
    usleep(20000);
    const auto procs = snapshotProcesses();
    // Each snapshot must list processes in strictly increasing pid order.
    for (size_t i = 1; i < procs.size(); ++i) EXPECT_LT(procs[i - 1].pid, procs[i].pid);
    for (const auto& p : procs) {
      if (p.pid == child && p.exeFile == "sleep") {
        found = true;
        EXPECT_EQ(p.parentPid, getpid());
      }
    }
  }
  EXPECT_TRUE(found);
  // terminateProcess must kill with SIGKILL. Once waitpid has reaped the child its pid is gone, so
  // a second terminate call must report failure.
  ASSERT_TRUE(terminateProcess(child));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_FALSE(terminateProcess(child));
}

TEST_F(FacilitiesTest, ProgramFilesFolderFollowsTheSetting) {
  // Without SIGVALE_PROGRAM_FILES the folder is ProgramFiles under the profile root. Setting the
  // variable overrides it, and unsetting it afterwards gives later tests the default.
  EXPECT_EQ(programFilesFolder(), profile.root() + "/ProgramFiles");
  setenv("SIGVALE_PROGRAM_FILES", "/opt/pf", 1);
  EXPECT_EQ(programFilesFolder(), "/opt/pf");
  unsetenv("SIGVALE_PROGRAM_FILES");
}

}  // namespace
