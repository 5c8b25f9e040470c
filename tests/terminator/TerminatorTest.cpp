// The terminator against real processes carrying the two server names.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/process/Processes.h"
#include "tests/support/TempProfile.h"

namespace {

// The terminator tool, which both tests run with no arguments.
const std::string kTool = std::string(SIGVALE_BUILD_DIR) + "/bin/libzorwinutil-test";

// A sleeping process whose executable file is named `name`.
class NamedChild {
 public:
  // Copies /bin/sleep into a fresh folder under the wanted name, so the process's executable is
  // named `name`. counter_ keeps the folders apart when two children share a name.
  NamedChild(const sigvale::test::TempProfile& profile, const std::string& name) {
    const std::string dir = profile.path("bin-" + std::to_string(counter_++));
    std::filesystem::create_directories(dir);
    const std::string exe = dir + "/" + name;
    std::filesystem::copy_file("/bin/sleep", exe);
    pid_ = fork();
    if (pid_ == 0) {
      // Sleeps 60 seconds, which keeps the child alive beyond the test's checks.
      execl(exe.c_str(), exe.c_str(), "60", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Wait until the new program image is in place, so the snapshot sees its name.
    for (int i = 0; i < 200; ++i) {
      bool seen = false;
      // Polls up to 200 times, 10 ms apart, for about 2 s in all. If the name never shows,
      // construction carries on anyway.
      for (const auto& p : sigvale::platform::snapshotProcesses()) seen |= (p.pid == pid_ && p.exeFile == name);
      if (seen) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~NamedChild() {
    // A child that killed() has already reaped is not signalled again.
    if (!reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  // Whether the process was ended by SIGKILL (waits for it briefly).
  bool killed() {
    // Polls without blocking for about 1 s. A process still running, or ended by another signal,
    // gives false.
    for (int i = 0; i < 100; ++i) {
      int status = 0;
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        reaped_ = true;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  static inline int counter_ = 0;
  pid_t pid_ = -1;
  bool reaped_ = false;
};

int runTool() {
  const pid_t pid = fork();
  if (pid == 0) {
    execl(kTool.c_str(), kTool.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// The two bridge children share one name. Each run must end only the lower pid of that name plus
// the legacy name, leaving the other bridge for the next run. The names that differ in case or
// length must never be touched.
TEST(Terminator, EndsTheFirstOfEachNameOnePerRun) {
  sigvale::test::TempProfile profile;
  NamedChild bridge1(profile, "sigvalenativeactivex381");
  NamedChild bridge2(profile, "sigvalenativeactivex381");
  NamedChild legacy(profile, "lumsigvale381");
  NamedChild otherCase(profile, "SigvaleNativeActiveX381");
  NamedChild longer(profile, "sigvalenativeactivex381x");

  // The lower process id is first in the walk.
  NamedChild& first = bridge1.pid() < bridge2.pid() ? bridge1 : bridge2;
  NamedChild& second = bridge1.pid() < bridge2.pid() ? bridge2 : bridge1;
  EXPECT_EQ(runTool(), 0);
  EXPECT_TRUE(first.killed());
  EXPECT_TRUE(legacy.killed());
  // Signal 0 only checks that the process still exists.
  EXPECT_EQ(kill(second.pid(), 0), 0);

  EXPECT_EQ(runTool(), 0);
  EXPECT_TRUE(second.killed());
  EXPECT_EQ(kill(otherCase.pid(), 0), 0) << "a name that differs in case is left alone";
  EXPECT_EQ(kill(longer.pid(), 0), 0);
}

TEST(Terminator, NothingToEndExitsZeroAtOnceAndPrintsNothing) {
  const auto start = std::chrono::steady_clock::now();
  int fds[2];
  // The tool's stdout and stderr both go into this pipe.
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    execl(kTool.c_str(), kTool.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Closing the parent's write end lets read return 0 once the child exits, so n is 0 only when
  // the tool printed nothing.
  close(fds[1]);
  char buf[64];
  const ssize_t n = read(fds[0], buf, sizeof(buf));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(n, 0);
  // The 5 s bound checks that the tool returns at once instead of waiting.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}
