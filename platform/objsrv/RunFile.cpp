#include "platform/objsrv/RunFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace sigvale::platform::objsrv {

std::string profileRoot() {
  if (const char* h = std::getenv("SIGVALE_HOME"); h != nullptr && *h != '\0') return h;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x != nullptr && *x != '\0') return std::string(x) + "/sigvale";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.local/share/sigvale";
}

static std::string recordDir() { return profileRoot() + "/run/objsrv"; }
static std::string recordPath(const Guid& clsid) {
  const std::string g = clsid.lower();
  return recordDir() + "/" + g.substr(1, g.size() - 2);
}

static bool readRecord(const Guid& clsid, long& pid, long& port) {
  std::ifstream f(recordPath(clsid));
  return static_cast<bool>(f >> pid >> port);
}

bool recordRunning(const Guid& clsid, uint16_t port) {
  std::error_code ec;
  std::filesystem::create_directories(recordDir(), ec);
  for (const auto& d : {profileRoot(), profileRoot() + "/run", recordDir()}) chmod(d.c_str(), 0700);
  const std::string path = recordPath(clsid);
  const std::string tmp = path + ".tmp" + std::to_string(getpid());
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string line = std::to_string(getpid()) + " " + std::to_string(port) + "\n";
  const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  close(fd);
  // Rename makes the record appear whole: a client never reads half of it.
  if (!written || rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

void clearRunning(const Guid& clsid) {
  long pid = 0, port = 0;
  if (readRecord(clsid, pid, port) && pid == static_cast<long>(getpid())) unlink(recordPath(clsid).c_str());
}

std::optional<uint16_t> runningPort(const Guid& clsid) {
  long pid = 0, port = 0;
  if (!readRecord(clsid, pid, port) || pid <= 0 || port <= 0 || port > 65535) return std::nullopt;
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return std::nullopt;
  return static_cast<uint16_t>(port);
}

}  // namespace sigvale::platform::objsrv
