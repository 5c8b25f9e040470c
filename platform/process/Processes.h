#pragma once
// Process snapshot and termination (Toolhelp snapshot / OpenProcess / TerminateProcess stand-in):
// a walk of /proc in process-id order; terminating sends SIGKILL, which ends the process at once
// as TerminateProcess does.
#include <sys/types.h>

#include <string>
#include <vector>

namespace sigvale::platform {

struct ProcessEntry {
  pid_t pid = 0;
  pid_t parentPid = 0;
  std::string exeFile;  // file name of the executable, without folder (UTF-8)
};

// Every process visible to this user, ordered by process id. Processes that end during the walk
// are left out.
std::vector<ProcessEntry> snapshotProcesses();

// False when the process does not exist or may not be signalled.
bool terminateProcess(pid_t pid);

}  // namespace sigvale::platform
