/*
 * Lists the running processes. It collects the numeric entries of /proc, sorts the ids, then reads
 * each process's state and executable name, dropping processes that have ended or whose stat
 * cannot be read. terminateProcess sends SIGKILL.
 */
#include "platform/process/ProcessSnapshot.h"

#include <dirent.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace sigvale::platform {

namespace {

std::string procFile(pid_t pid, const char* name) { return "/proc/" + std::to_string(pid) + "/" + name; }

// The state letter of /proc/PID/stat (after the parenthesised name, which may hold spaces).
char stateOf(pid_t pid) {
  std::ifstream f(procFile(pid, "stat"));
  std::string line;
  std::getline(f, line);
  const auto close = line.rfind(')');
  // The state letter sits two characters after the last ')', because the name itself may contain
  // ')'. In "12 (my prog) S 1", the ')' is followed by a space and then 'S'. An unreadable file
  // gives an empty line and '?'.
  return (close != std::string::npos && close + 2 < line.size()) ? line[close + 2] : '?';
}

std::string exeFileOf(pid_t pid) {
  char buf[PATH_MAX];
  const ssize_t n = readlink(procFile(pid, "exe").c_str(), buf, sizeof(buf) - 1);
  if (n > 0) {
    std::string path(buf, static_cast<size_t>(n));
    // An executable replaced or removed while running still carries its name.
    constexpr std::string_view kDeleted = " (deleted)";
    // Strips the " (deleted)" suffix, so "/usr/bin/app (deleted)" becomes "app".
    if (path.size() > kDeleted.size() && path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
      path.resize(path.size() - kDeleted.size());
    }
    // With no slash, rfind gives npos and npos + 1 wraps to 0, which keeps the whole string.
    return path.substr(path.rfind('/') + 1);
  }
  // When the exe link cannot be read, the kernel's short name in comm is returned instead.
  std::ifstream f(procFile(pid, "comm"));
  std::string comm;
  std::getline(f, comm);
  return comm;
}

}  // namespace

std::vector<ProcessEntry> snapshotProcesses() {
  std::vector<pid_t> pids;
  if (DIR* d = opendir("/proc")) {
    while (const dirent* e = readdir(d)) {
      char* end = nullptr;
      const long pid = std::strtol(e->d_name, &end, 10);
      if (*end == '\0' && pid > 0) pids.push_back(static_cast<pid_t>(pid));
    }
    closedir(d);
  }
  std::sort(pids.begin(), pids.end());
  std::vector<ProcessEntry> out;
  for (pid_t pid : pids) {
    const char state = stateOf(pid);
    // '?' also covers a process that vanished between the directory read and the stat read.
    if (state == '?' || state == 'Z' || state == 'X') continue;
    out.push_back({pid, exeFileOf(pid)});
  }
  return out;
}

bool terminateProcess(pid_t pid) { return kill(pid, SIGKILL) == 0; }

}  // namespace sigvale::platform
