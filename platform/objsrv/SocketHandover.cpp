/*
 * Takes the listening sockets that a service manager passed to this process. The LISTEN_*
 * variables are checked against this process id and then cleared. Each descriptor from 3 upward
 * must be a listening TCP socket on a loopback address before any is kept. The result is all or
 * nothing: one unsuitable descriptor empties the list and returns false with its number in `why`.
 */
#include "platform/objsrv/SocketHandover.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace sigvale::platform::objsrv {

static bool parseCount(const char* s, long& out) {
  if (s == nullptr || *s == '\0') return false;
  char* end = nullptr;
  out = std::strtol(s, &end, 10);
  // Trailing text or a negative number rejects the value; e.g. "2x" and "-1" both give false.
  return *end == '\0' && out >= 0;
}

// A listening TCP socket on 127.0.0.0/8 or ::1.
static bool describeLoopbackListener(int fd, HandedSocket& out) {
  int type = 0, listening = 0;
  socklen_t len = sizeof(type);
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM) return false;
  len = sizeof(listening);
  if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) != 0 || listening == 0) return false;
  sockaddr_storage addr{};
  len = sizeof(addr);
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return false;
  out.fd = fd;
  out.family = addr.ss_family;
  if (addr.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
    out.port = ntohs(a->sin_port);
    return (ntohl(a->sin_addr.s_addr) >> 24) == 127;
  }
  if (addr.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
    out.port = ntohs(a->sin6_port);
    return IN6_IS_ADDR_LOOPBACK(&a->sin6_addr);
  }
  return false;
}

bool takeHandedSockets(std::vector<HandedSocket>& out, std::string& why) {
  out.clear();
  long pid = 0, count = 0;
  const bool forUs = parseCount(std::getenv("LISTEN_PID"), pid) && pid == static_cast<long>(getpid()) &&
                     parseCount(std::getenv("LISTEN_FDS"), count) && count > 0;
  // The variables are cleared whether or not they were meant for this process, so neither a later
  // call nor a child process sees them.
  unsetenv("LISTEN_PID");
  unsetenv("LISTEN_FDS");
  unsetenv("LISTEN_FDNAMES");
  // When the variables are absent or name another process, the call succeeds with an empty list.
  if (!forUs) return true;
  constexpr int kFirstFd = 3;
  for (int fd = kFirstFd; fd < kFirstFd + count; ++fd) {
    HandedSocket s{};
    if (!describeLoopbackListener(fd, s)) {
      out.clear();
      why = "handed-over socket " + std::to_string(fd) + " is not a TCP listener on loopback";
      return false;
    }
    // Close-on-exec keeps the listener from being inherited by programs this process starts.
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    out.push_back(s);
  }
  return true;
}

}  // namespace sigvale::platform::objsrv
