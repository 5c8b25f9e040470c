#pragma once
// Who is at the other end of an accepted connection. A loopback TCP peer is looked up in the
// kernel's socket table (sock_diag over netlink, /proc/net/tcp* when netlink is not there); a
// Unix-domain peer answers through SO_PEERCRED.
#include <sys/types.h>

#include <optional>

namespace sigvale::platform::objsrv {

// The user owning the peer socket of the connected socket `fd`; nothing when it cannot be told
// (the peer is not on this machine, has gone already, or the tables cannot be read).
std::optional<uid_t> peerUid(int fd);

// The same for a TCP peer through /proc/net/tcp and /proc/net/tcp6 alone (the fallback).
std::optional<uid_t> peerUidFromProcTable(int fd);

// True only when the peer is known to run as this process's effective user.
bool peerIsOwnUser(int fd);

}  // namespace sigvale::platform::objsrv
