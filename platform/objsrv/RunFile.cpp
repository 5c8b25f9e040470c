/*
 * Keeps one record file per class that holds this process's id and listening port. recordRunning
 * writes it, runningPort reads it and checks that the recorded process still exists, and
 * clearRunning deletes it only when the recorded id is this process's own.
 */
#include "platform/objsrv/RunFile.h"

#include "platform/profile/Profile.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace sigvale::platform::objsrv {

// Empty when the profile root cannot be made.
static std::string recordPath(const Guid& clsid) {
  // The file name is the lowercased identifier without its first and last character.
  const std::string g = clsid.lower();
  return profilePath("run/objsrv/" + g.substr(1, g.size() - 2));
}

static bool readRecord(const Guid& clsid, long& pid, long& port) {
  std::ifstream f(recordPath(clsid));
  // True only when both numbers parse; a missing file or a short or garbled record leaves the
  // stream failed.
  return static_cast<bool>(f >> pid >> port);
}

bool recordRunning(const Guid& clsid, uint16_t port) {
  const std::string path = recordPath(clsid);
  return !path.empty() && writePrivateFile(path, std::to_string(getpid()) + " " + std::to_string(port) + "\n");
}

void clearRunning(const Guid& clsid) {
  long pid = 0, port = 0;
  // A record that another server has since overwritten with its own id is left in place.
  if (readRecord(clsid, pid, port) && pid == static_cast<long>(getpid())) unlink(recordPath(clsid).c_str());
}

std::optional<uint16_t> runningPort(const Guid& clsid) {
  long pid = 0, port = 0;
  if (!readRecord(clsid, pid, port) || pid <= 0 || port <= 0 || port > 65535) return std::nullopt;
  // Signal 0 only probes for the process; EPERM means it exists under another user, so it still
  // counts as live.
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return std::nullopt;
  return static_cast<uint16_t>(port);
}

}  // namespace sigvale::platform::objsrv
