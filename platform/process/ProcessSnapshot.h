#pragma once
// The running processes (Toolhelp snapshot stand-in) and ending one (TerminateProcess).
#include <string>
#include <sys/types.h>
#include <vector>

namespace sigvale::platform {

// Executables carry no suffix on this platform (".exe" elsewhere).
inline constexpr char kExecutableSuffix[] = "";

struct ProcessEntry {
  pid_t pid;
  std::string exeFile;  // file name of the executable, no folder
};

// Live processes in process-id order. The name is the executable's file name; where the
// executable cannot be read (another user's process), the name the kernel keeps for it.
// Processes that have already ended (zombies) are not listed.
std::vector<ProcessEntry> snapshotProcesses();

// Ends the process at once (SIGKILL). False when it cannot be ended (no right, gone).
bool terminateProcess(pid_t pid);

}  // namespace sigvale::platform
