// libzorwinutil-test: ends one running instance of each of the two servers, so that their
// files can be replaced. No arguments, no output, exit code 0 whatever happens.
#include <string>

#include "platform/process/Processes.h"

// Executables carry no suffix on this platform (".exe" elsewhere).
constexpr char kExecutableSuffix[] = "";

int main() {
  using namespace sigvale::platform;
  const std::string names[] = {std::string("lumsigvale381") + kExecutableSuffix,
                               std::string("sigvalenativeactivex381") + kExecutableSuffix};
  for (const auto& name : names) {
    // A fresh snapshot per name; the first match is ended, others with that name stay.
    for (const auto& p : snapshotProcesses()) {
      if (p.exeFile == name) {
        terminateProcess(p.pid);
        break;
      }
    }
  }
  return 0;
}
