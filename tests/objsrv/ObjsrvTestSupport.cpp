/*
 * Gives the object-server tests a scriptable TestObject, a RunningServer and raw loopback socket
 * helpers. RunningServer registers the TestObject class in its own ServerModule, listens, and runs
 * the ObjectServer on a separate thread until its destructor stops it or the server ends by
 * itself. The client helpers open a connection with connectLoopback, write with sendAll, and read
 * back either a whole HTTP answer or single WebSocket frames built and parsed here. exchangeAsUser
 * makes the same kind of exchange from a forked child running under another uid, and passes the
 * reply back through a pipe.
 */
#include "tests/objsrv/ObjsrvTestSupport.h"

#include <grp.h>
#include <sys/wait.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <stdexcept>

#include "platform/text/Utf.h"

namespace sigvale::test {

using namespace platform::objsrv;

const Guid kTestClsid = guidOf("{0D8E5C4A-1B2C-4D3E-8F90-A1B2C3D4E5F6}");
// The dispids declared here have to match the cases in TestObject::doInvoke below: 1 echo, 2 fail,
// 3 the site property.
const InterfaceInfo kTestInterface{guidOf("{5A6B7C8D-9E0F-4A1B-8C2D-3E4F5A6B7C8D}"),
                                   "ITestObject",
                                   {{1, u"echo", InvokeKind::Method, 1},
                                    {2, u"fail", InvokeKind::Method, 0},
                                    {3, u"site", InvokeKind::PropertyGet, 0}}};

TestObject::TestObject(uint32_t safety) : DispatchObject(kTestClsid, kTestInterface, safety) {}

CallResult TestObject::doInvoke(const MemberInfo& m, std::vector<Variant>& args) {
  switch (m.dispid) {
    // Returns the first argument unchanged and reads args[0] without a size check, so it relies on
    // the caller passing the argument that echo declares.
    case 1: return CallResult::ok(args[0]);
    // Fails through the base class's error helper with a fixed code and message, which tests can
    // compare against.
    case 2: return error(0x80000003, u"0072:test failure");
    // Dispid 3 lands here, as would any dispid other than 1 or 2; the site string is converted to
    // UTF-16 for the result.
    default: return CallResult::ok(text::toU16(site()));
  }
}

// The header and handshake timeouts are under a second, so tests can wait them out. The 60 s idle
// exit is far longer than those waits.
ServerSettings testSettings() {
  ServerSettings s;
  s.allowedOrigins = {"https://ca.example", "http://localhost:3000", "http://127.0.0.1:8000", "http://localhost:8000",
                      "http://localhost:9000"};
  s.maxHeaderBytes = 2048;
  s.maxMessageBytes = 64 * 1024;
  s.maxConnections = 8;
  s.headerTimeoutMs = 400;
  s.handshakeTimeoutMs = 500;
  s.idleTimeoutMs = 5000;
  s.idleExitMs = 60000;
  return s;
}

RunningServer::RunningServer(ServerSettings settings, bool idleFromStart, uint32_t objectSafety)
    : server_(module_, std::move(settings)) {
  // The factory captures objectSafety by value, so each object the server creates gets the safety
  // given to this RunningServer.
  module_.registerClass({kTestClsid, kTestProgId, [objectSafety] { return std::make_unique<TestObject>(objectSafety); }});
  std::string why;
  // Throwing here happens before the thread starts, so no running server is left behind when
  // construction fails.
  if (!server_.listen(why)) throw std::runtime_error(why);
  // run blocks until stop() or an idle exit. finished_ is atomic because endsWithin reads it from
  // the test thread.
  thread_ = std::thread([this, idleFromStart] {
    server_.run(idleFromStart);
    finished_ = true;
  });
}

RunningServer::~RunningServer() {
  // stop must come before join, otherwise join would wait until the server ends by itself.
  server_.stop();
  thread_.join();
}

// Polls every 20 ms, so ms=100 gives about five checks. The last check after the loop catches an
// end that happened during the final sleep.
bool RunningServer::endsWithin(int ms) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (finished_) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return finished_;
}

int connectLoopback(uint16_t port, int timeoutMs) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  // Splits milliseconds into seconds and microseconds: 1500 becomes {1, 500000}. SO_RCVTIMEO
  // bounds each later recv, not the connect.
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void sendAll(int fd, const std::string& bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    // MSG_NOSIGNAL keeps a write to a connection the server already closed from raising SIGPIPE
    // and killing the test process; partial sends are continued from off.
    const ssize_t n = send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return;  // the server may close early; the caller checks the answer
    off += static_cast<size_t>(n);
  }
}

std::string readUntilClose(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = recv(fd, buf, sizeof(buf), 0);
    // Ends on orderly close (0), on an error, or when the receive timeout set by connectLoopback
    // expires (-1).
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

std::string exchangeAsUser(unsigned uid, uint16_t port, const std::string& request) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    // Supplementary groups and the gid are dropped before setuid, because once the uid is no
    // longer root they can't be changed. Exit codes 2 and 3 separate a failed switch from a failed
    // connect.
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(2);
    const int fd = connectLoopback(port, 3000);
    if (fd < 0) _exit(3);
    sendAll(fd, request);
    char buf[4096];
    ssize_t n;
    while ((n = recv(fd, buf, sizeof(buf), 0)) > 0) (void)!write(pipeFds[1], buf, static_cast<size_t>(n));
    _exit(0);
  }
  // The parent must close its copy of the write end, or the read loop below would never see
  // end-of-file after the child exits.
  close(pipeFds[1]);
  std::string got;
  char buf[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buf, sizeof(buf))) > 0) got.append(buf, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // The raw wait status is reported, not the exit code itself.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child could not run: " + std::to_string(status);
  return got.empty() ? "closed without an answer" : got;
}

std::string httpExchange(uint16_t port, const std::string& request) {
  const int fd = connectLoopback(port);
  // A failed connect yields "", which httpStatus turns into 0.
  if (fd < 0) return "";
  sendAll(fd, request);
  std::string out = readUntilClose(fd);
  close(fd);
  return out;
}

int httpStatus(const std::string& response) {
  // Only an "HTTP/1.1 " status line counts. "HTTP/1.1 403 Forbidden" gives 403; any other prefix
  // gives 0.
  if (response.compare(0, 9, "HTTP/1.1 ") != 0 || response.size() < 12) return 0;
  return std::stoi(response.substr(9, 3));
}

std::string headerValue(const std::string& response, const std::string& name) {
  // Only the header block is searched, and the search starts after the first CRLF, which skips the
  // status line.
  const std::string head = response.substr(0, response.find("\r\n\r\n"));
  size_t pos = head.find("\r\n");
  while (pos != std::string::npos) {
    const size_t start = pos + 2;
    const size_t end = head.find("\r\n", start);
    const std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t colon = line.find(':');
    // The name must run exactly up to the colon, so "Content-Length" doesn't match a line that
    // starts with "Content-Length-X:".
    if (colon == name.size()) {
      bool same = true;
      for (size_t i = 0; i < colon && same; ++i) same = std::tolower(line[i]) == std::tolower(name[i]);
      // Skips the colon and one following character: "Content-Length: 12" gives "12".
      if (same) return line.substr(colon + 2);
    }
    pos = end;
  }
  return "";
}

bool peerCloses(int fd) {
  char buf[4096];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    // Each recv waits at most the socket's receive timeout. Any data that arrives is discarded;
    // the 5 s deadline only ends the loop while data keeps coming.
    const ssize_t n = recv(fd, buf, sizeof(buf), 0);
    if (n == 0) return true;
    if (n < 0) return errno == ECONNRESET;  // a timeout (EAGAIN) means the peer kept it open
  }
  return false;
}

std::string frame(uint8_t first, const std::string& payload, bool masked) {
  std::string f(1, static_cast<char>(first));
  const char maskBit = masked ? '\x80' : '\0';
  // A 5-byte masked payload gives the length byte 0x85. A 200-byte payload gives 126 followed by
  // 0x00 0xC8. From 65536 bytes up, 127 is followed by an 8-byte big-endian length.
  if (payload.size() < 126) {
    f.push_back(static_cast<char>(maskBit | static_cast<char>(payload.size())));
  } else if (payload.size() < 65536) {
    f.push_back(static_cast<char>(maskBit | 126));
    f.push_back(static_cast<char>(payload.size() >> 8));
    f.push_back(static_cast<char>(payload.size() & 0xFF));
  } else {
    f.push_back(static_cast<char>(maskBit | 127));
    for (int i = 7; i >= 0; --i) f.push_back(static_cast<char>((payload.size() >> (8 * i)) & 0xFF));
  }
  if (!masked) return f + payload;
  // A fixed masking key makes the frame output the same on every run. Each payload byte is XORed
  // with key[i % 4].
  const char key[4] = {0x11, 0x22, 0x33, 0x44};
  f.append(key, 4);
  for (size_t i = 0; i < payload.size(); ++i) f.push_back(static_cast<char>(payload[i] ^ key[i % 4]));
  return f;
}

int openRawSocket(uint16_t port, const std::string& path, const std::string& origin) {
  const int fd = connectLoopback(port);
  std::string r = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                  "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                  "Sec-WebSocket-Version: 13\r\n";
  if (!origin.empty()) r += "Origin: " + origin + "\r\n";
  sendAll(fd, r + "\r\n");
  std::string head;
  char c;
  while (head.find("\r\n\r\n") == std::string::npos && recv(fd, &c, 1, 0) == 1) head.push_back(c);
  if (httpStatus(head) != 101) {
    close(fd);
    return -1;
  }
  return fd;
}

// The payload of the next (unfragmented, short) frame from the server.
std::string readFramePayload(int fd) {
  unsigned char h[2];
  if (recv(fd, h, 2, MSG_WAITALL) != 2) return "";
  // Only 7-bit and 16-bit lengths are decoded, and no masking key is read after the header.
  size_t len = h[1] & 0x7F;
  if (len == 126) {
    unsigned char e[2];
    recv(fd, e, 2, MSG_WAITALL);
    len = (static_cast<size_t>(e[0]) << 8) | e[1];
  }
  std::string p(len, '\0');
  // MSG_WAITALL waits for all len bytes; a close or a timeout that cuts them short gives "".
  if (len > 0 && recv(fd, p.data(), len, MSG_WAITALL) != static_cast<ssize_t>(len)) return "";
  return p;
}

}  // namespace sigvale::test
