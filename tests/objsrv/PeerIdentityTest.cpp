// The owner of the peer socket of an accepted connection, as the kernel's tables tell it: the
// test's own user, and a second account when the test may switch to one.
#include "platform/objsrv/PeerIdentity.h"

#include <arpa/inet.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

using namespace sigvale::platform::objsrv;

namespace {

constexpr uid_t kNobody = 65534;

struct Listener {
  int fd = -1;
  int family = AF_INET;
  sockaddr_storage addr{};
  socklen_t len = 0;
};

bool listenLoopback(int family, Listener& l) {
  l.family = family;
  l.fd = socket(family, SOCK_STREAM, 0);
  if (l.fd < 0) return false;
  if (family == AF_INET) {
    auto& a = reinterpret_cast<sockaddr_in&>(l.addr);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    l.len = sizeof(sockaddr_in);
  } else {
    auto& a = reinterpret_cast<sockaddr_in6&>(l.addr);
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    l.len = sizeof(sockaddr_in6);
  }
  return bind(l.fd, reinterpret_cast<sockaddr*>(&l.addr), l.len) == 0 && listen(l.fd, 4) == 0 &&
         getsockname(l.fd, reinterpret_cast<sockaddr*>(&l.addr), &l.len) == 0;
}

// Connects as `uid` (from a child process when it is another user), accepts, and reports what
// both lookups say about the accepted socket's peer.
void peerSeenAs(const Listener& l, uid_t uid, std::optional<uid_t>& viaDiag, std::optional<uid_t>& viaProc) {
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  if (child == 0) {
    if (uid != geteuid() && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)) _exit(2);
    const int c = socket(l.family, SOCK_STREAM, 0);
    if (connect(c, reinterpret_cast<const sockaddr*>(&l.addr), l.len) != 0) _exit(3);
    char b = 0;
    (void)!write(ready[1], &b, 1);
    (void)!read(done[0], &b, 1);  // hold the connection until the parent has looked
    _exit(0);
  }
  const int s = accept(l.fd, nullptr, nullptr);
  ASSERT_GE(s, 0);
  char b = 0;
  ASSERT_EQ(read(ready[0], &b, 1), 1);
  viaDiag = peerUid(s);
  viaProc = peerUidFromProcTable(s);
  (void)!write(done[1], &b, 1);
  close(s);
  int status = 0;
  waitpid(child, &status, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace

TEST(PeerIdentity, LoopbackPeersAreTheirSocketsOwners) {
  std::vector<uid_t> users{geteuid()};
  if (geteuid() == 0) users.push_back(kNobody);
  for (int family : {AF_INET, AF_INET6}) {
    Listener l;
    if (!listenLoopback(family, l)) {
      EXPECT_EQ(family, AF_INET6) << "no IPv4 loopback";  // ::1 may be missing on a machine
      if (l.fd >= 0) close(l.fd);
      continue;
    }
    for (uid_t uid : users) {
      std::optional<uid_t> viaDiag, viaProc;
      peerSeenAs(l, uid, viaDiag, viaProc);
      EXPECT_EQ(viaDiag, std::optional<uid_t>(uid)) << family << " " << uid;
      EXPECT_EQ(viaProc, std::optional<uid_t>(uid)) << family << " " << uid;
    }
    close(l.fd);
  }
}

TEST(PeerIdentity, UnixPeersAnswerThroughTheirCredentials) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  EXPECT_EQ(peerUid(sv[0]), std::optional<uid_t>(geteuid()));
  EXPECT_TRUE(peerIsOwnUser(sv[0]));
  close(sv[0]);
  close(sv[1]);
  // A socket that is not connected has no peer to trust.
  const int lone = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_FALSE(peerUid(lone));
  EXPECT_FALSE(peerIsOwnUser(lone));
  close(lone);
}
