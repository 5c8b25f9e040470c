#pragma once
// Listening sockets handed over by a service manager (the LISTEN_FDS convention: descriptors
// 3, 4, ... when LISTEN_PID is this process).
#include <cstdint>
#include <string>
#include <vector>

namespace sigvale::platform::objsrv {

struct HandedSocket {
  int fd;
  int family;  // AF_INET or AF_INET6
  uint16_t port;
};

// The handed-over sockets, or none. Each must be a listening TCP socket bound to a loopback
// address; otherwise nothing is taken and `why` says which one is not. The variables are
// removed so that child processes do not inherit them.
bool takeHandedSockets(std::vector<HandedSocket>& out, std::string& why);

}  // namespace sigvale::platform::objsrv
