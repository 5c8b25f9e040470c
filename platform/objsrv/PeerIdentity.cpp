/*
 * Finds the user behind a connected socket. For a Unix socket the kernel's peer credentials answer
 * directly. For TCP, endpointsOf reads both ends of the connection, and the socket at the other
 * end is looked up with those ends swapped: first by a sock_diag request over netlink, then by
 * scanning /proc/net/tcp or tcp6. Every step yields nullopt on any failure, and peerIsOwnUser
 * turns an unknown user into false.
 */
#include "platform/objsrv/PeerIdentity.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace sigvale::platform::objsrv {

namespace {

struct Endpoints {
  int family = 0;
  // Addresses take 4 bytes for IPv4 and 16 for IPv6; the remaining bytes stay zero.
  unsigned char peerAddr[16]{};   // network byte order
  unsigned char localAddr[16]{};
  uint16_t peerPort = 0;          // host byte order
  uint16_t localPort = 0;
};

bool endpointsOf(int fd, Endpoints& e) {
  sockaddr_storage local{}, peer{};
  socklen_t ll = sizeof(local), pl = sizeof(peer);
  // Both ends must have the same family, since the tables are searched for one family only.
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0 ||
      getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0 || local.ss_family != peer.ss_family) {
    return false;
  }
  e.family = local.ss_family;
  if (e.family == AF_INET) {
    const auto& l = reinterpret_cast<const sockaddr_in&>(local);
    const auto& p = reinterpret_cast<const sockaddr_in&>(peer);
    std::memcpy(e.localAddr, &l.sin_addr, 4);
    std::memcpy(e.peerAddr, &p.sin_addr, 4);
    e.localPort = ntohs(l.sin_port);
    e.peerPort = ntohs(p.sin_port);
    return true;
  }
  if (e.family == AF_INET6) {
    const auto& l = reinterpret_cast<const sockaddr_in6&>(local);
    const auto& p = reinterpret_cast<const sockaddr_in6&>(peer);
    std::memcpy(e.localAddr, &l.sin6_addr, 16);
    std::memcpy(e.peerAddr, &p.sin6_addr, 16);
    e.localPort = ntohs(l.sin6_port);
    e.peerPort = ntohs(p.sin6_port);
    return true;
  }
  return false;
}

// Closes the netlink socket on every return path of uidFromSockDiag.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Exact lookup of the peer's socket: its local end is our peer, its remote end is us.
std::optional<uid_t> uidFromSockDiag(const Endpoints& e) {
  Fd nl(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (nl.get() < 0) return std::nullopt;
  const timeval tv{1, 0};
  // A one-second receive timeout keeps recv from blocking when the kernel does not answer.
  setsockopt(nl.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));

  struct {
    nlmsghdr nlh;
    inet_diag_req_v2 req;
  } msg{};
  msg.nlh.nlmsg_len = sizeof(msg);
  msg.nlh.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  msg.nlh.nlmsg_flags = NLM_F_REQUEST;
  msg.nlh.nlmsg_seq = 1;
  msg.req.sdiag_family = static_cast<uint8_t>(e.family);
  msg.req.sdiag_protocol = IPPROTO_TCP;
  // All bits set: the socket is matched in any TCP state.
  msg.req.idiag_states = ~0U;
  // The peer's own socket has the peer's port as source and ours as destination, so the request
  // names the connection as seen from the other side.
  msg.req.id.idiag_sport = htons(e.peerPort);
  msg.req.id.idiag_dport = htons(e.localPort);
  std::memcpy(msg.req.id.idiag_src, e.peerAddr, e.family == AF_INET ? 4 : 16);
  std::memcpy(msg.req.id.idiag_dst, e.localAddr, e.family == AF_INET ? 4 : 16);
  // With no cookie, the kernel matches by addresses and ports alone.
  msg.req.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  msg.req.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(nl.get(), &msg, sizeof(msg), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel)) < 0) {
    return std::nullopt;
  }
  alignas(nlmsghdr) char buf[8192];
  ssize_t n;
  do {
    n = ::recv(nl.get(), buf, sizeof(buf), 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return std::nullopt;
  for (auto* h = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(h, static_cast<unsigned>(n)); h = NLMSG_NEXT(h, n)) {
    // A reply of any other type, such as an error, ends the lookup, and so does a message too
    // short to hold an inet_diag_msg.
    if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) return std::nullopt;  // NLMSG_ERROR: no such socket
    if (h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return std::nullopt;
    const auto* d = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
    // Answers for other ports are skipped.
    if (ntohs(d->id.idiag_sport) != e.peerPort || ntohs(d->id.idiag_dport) != e.localPort) continue;
    return static_cast<uid_t>(d->idiag_uid);
  }
  return std::nullopt;
}

// "0100007F:1F90": the address as the kernel's 32-bit words in hex, the port in hex.
bool parseProcEndpoint(const std::string& text, int family, unsigned char addr[16], uint16_t& port) {
  const size_t colon = text.find(':');
  const size_t words = family == AF_INET ? 1 : 4;
  // The colon must come right after the hex words: at offset 8 for IPv4 and at offset 32 for IPv6.
  if (colon != words * 8) return false;
  for (size_t i = 0; i < words; ++i) {
    const uint32_t w = static_cast<uint32_t>(std::stoul(text.substr(i * 8, 8), nullptr, 16));
    // Each word is parsed into a host-order value and copied as it sits in memory, which gives
    // back the byte layout the kernel printed. On a little-endian machine "0100007F" gives bytes
    // 7F 00 00 01, and a port of "1F90" gives 8080.
    std::memcpy(addr + i * 4, &w, 4);
  }
  port = static_cast<uint16_t>(std::stoul(text.substr(colon + 1), nullptr, 16));
  return true;
}

std::optional<uid_t> uidFromProcNet(const Endpoints& e) {
  std::ifstream table(e.family == AF_INET ? "/proc/net/tcp" : "/proc/net/tcp6");
  std::string line;
  std::getline(table, line);  // header
  const size_t len = e.family == AF_INET ? 4 : 16;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits;
    unsigned long uid = 0;
    // Fields are read by position, and the uid is the eighth. Rows that do not parse are skipped.
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid)) continue;
    unsigned char la[16]{}, ra[16]{};
    uint16_t lp = 0, rp = 0;
    // std::stoul throws on text that is not hex; such rows are skipped as well.
    try {
      if (!parseProcEndpoint(local, e.family, la, lp) || !parseProcEndpoint(remote, e.family, ra, rp)) continue;
    } catch (const std::exception&) {
      continue;
    }
    // A row matches when its local end is the peer and its remote end is this socket.
    if (lp == e.peerPort && rp == e.localPort && std::memcmp(la, e.peerAddr, len) == 0 &&
        std::memcmp(ra, e.localAddr, len) == 0) {
      return static_cast<uid_t>(uid);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<uid_t> peerUid(int fd) {
  sockaddr_storage local{};
  socklen_t ll = sizeof(local);
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0) return std::nullopt;
  if (local.ss_family == AF_UNIX) {
    ucred cred{};
    socklen_t cl = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &cl) != 0) return std::nullopt;
    return cred.uid;
  }
  Endpoints e;
  if (!endpointsOf(fd, e)) return std::nullopt;
  // The /proc table is read only when sock_diag gave no answer.
  if (auto uid = uidFromSockDiag(e)) return uid;
  return uidFromProcNet(e);
}

std::optional<uid_t> peerUidFromProcTable(int fd) {
  Endpoints e;
  if (!endpointsOf(fd, e)) return std::nullopt;
  return uidFromProcNet(e);
}

bool peerIsOwnUser(int fd) {
  const auto uid = peerUid(fd);
  // An unknown user counts as not being this process's user.
  return uid && *uid == ::geteuid();
}

}  // namespace sigvale::platform::objsrv
