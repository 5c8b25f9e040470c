/*
 * Lists processes with their parent ids. It walks /proc in directory order, skips zombies and
 * processes that vanished during the walk, and then sorts by id. A name comes from the exe link,
 * else argv[0] from cmdline, else comm. terminateProcess sends SIGKILL to positive ids only.
 */
#include "platform/process/Processes.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace sigvale::platform {

namespace {

std::string baseName(const std::string& path) {
  const auto slash = path.rfind('/');
  // A path with no slash is returned whole.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The executable's name: the link /proc/<pid>/exe when readable, else argv[0], else comm
// (which the kernel cuts to 15 characters).
std::string exeNameOf(const std::string& dir) {
  char buf[4096];
  const ssize_t n = ::readlink((dir + "/exe").c_str(), buf, sizeof buf - 1);
  if (n > 0) {
    std::string target(buf, static_cast<size_t>(n));
    const std::string deleted = " (deleted)";
    // Strips the " (deleted)" suffix that the link shows for a replaced or removed executable.
    if (target.size() > deleted.size() && target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0) {
      target.resize(target.size() - deleted.size());
    }
    return baseName(target);
  }
  std::ifstream cmd(dir + "/cmdline", std::ios::binary);
  std::string argv0;
  // cmdline separates arguments with NUL bytes, so reading to the first NUL gives argv[0]. An
  // empty cmdline, as for kernel threads, falls through to comm.
  if (std::getline(cmd, argv0, '\0') && !argv0.empty()) return baseName(argv0);
  std::ifstream comm(dir + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

struct ProcStat {
  char state = '?';
  pid_t parentPid = 0;
};

ProcStat statOf(const std::string& dir) {
  // /proc/<pid>/stat: "pid (comm) state ppid ..."; comm may hold spaces and parentheses.
  std::ifstream stat(dir + "/stat");
  std::string line;
  std::getline(stat, line);
  ProcStat out;
  const auto close = line.rfind(')');
  // At least a state and the first ppid digit must follow ')'. In "1 (init) S 0" the ')' is at
  // index 7, the state at 9 and the ppid at 11; a shorter line keeps the '?' default.
  if (close == std::string::npos || close + 4 >= line.size()) return out;
  out.state = line[close + 2];
  out.parentPid = static_cast<pid_t>(std::strtol(line.c_str() + close + 4, nullptr, 10));
  return out;
}

}  // namespace

std::vector<ProcessEntry> snapshotProcesses() {
  std::vector<ProcessEntry> out;
  struct DirClose {
    void operator()(DIR* d) const { closedir(d); }
  };
  // The deleter closes the directory on every return path.
  std::unique_ptr<DIR, DirClose> proc(opendir("/proc"));
  if (!proc) return out;
  while (const dirent* e = readdir(proc.get())) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    const std::string dir = std::string("/proc/") + e->d_name;
    const ProcStat stat = statOf(dir);
    // A process that has ended but not been reaped is no running instance.
    if (stat.state == 'Z' || stat.state == 'X') continue;
    ProcessEntry entry;
    entry.pid = static_cast<pid_t>(pid);
    entry.exeFile = exeNameOf(dir);
    entry.parentPid = stat.parentPid;
    if (entry.exeFile.empty() && ::access(dir.c_str(), F_OK) != 0) continue;  // ended meanwhile
    out.push_back(std::move(entry));
  }
  // Sorted after the walk because readdir does not return entries in process-id order.
  std::sort(out.begin(), out.end(), [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
  return out;
}

// Zero or a negative pid would make kill signal a process group or every process, so only positive
// ids are sent.
bool terminateProcess(pid_t pid) { return pid > 0 && ::kill(pid, SIGKILL) == 0; }

}  // namespace sigvale::platform
