#pragma once
// Test doubles for the object-server tests: a small scriptable object, a server running on a
// thread of the test, and raw socket helpers for talking to it byte by byte.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/objsrv/DispatchObject.h"
#include "platform/objsrv/ObjectServer.h"
#include "platform/objsrv/ServerModule.h"

namespace sigvale::test {

extern const platform::objsrv::Guid kTestClsid;
extern const platform::objsrv::InterfaceInfo kTestInterface;
inline constexpr char kTestProgId[] = "Sigvale.TestObject";

// echo(x) = x (DISPID 1), fail() fails with error information (DISPID 2), site (DISPID 3,
// property) = the IObjectWithSite site.
class TestObject final : public platform::objsrv::DispatchObject {
 public:
  explicit TestObject(uint32_t safety = 3);

 protected:
  platform::objsrv::CallResult doInvoke(const platform::objsrv::MemberInfo& m,
                                        std::vector<platform::objsrv::Variant>& args) override;
};

// Small bounds and short timeouts, so that each limit is quick to reach; the listed page
// origins https://ca.example, http://localhost:3000, :8000 and :9000, http://127.0.0.1:8000.
platform::objsrv::ServerSettings testSettings();

class RunningServer {
 public:
  explicit RunningServer(platform::objsrv::ServerSettings settings, bool idleFromStart = false,
                         uint32_t objectSafety = 3);
  ~RunningServer();
  uint16_t port() const { return server_.port(); }
  // Waits up to `ms` for the server to end by itself.
  bool endsWithin(int ms) const;

 private:
  platform::objsrv::ServerModule module_;
  platform::objsrv::ObjectServer server_;
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

// Connects to 127.0.0.1:port; -1 on failure. Reads time out after `timeoutMs`.
int connectLoopback(uint16_t port, int timeoutMs = 3000);
void sendAll(int fd, const std::string& bytes);
// Everything the peer sends until it closes (or the read times out).
std::string readUntilClose(int fd);
// Sends `request` on a fresh connection and returns the whole answer.
std::string httpExchange(uint16_t port, const std::string& request);
int httpStatus(const std::string& response);
// The value of a response header (case-insensitive name), or "" when absent.
std::string headerValue(const std::string& response, const std::string& name);

// The account the attack tests switch to (the test must run as root to do so).
inline constexpr unsigned kNobody = 65534;

// Sends `request` on a fresh connection made by a child process running as `uid`: what came
// back, "closed without an answer" when nothing did, or why the child could not run.
std::string exchangeAsUser(unsigned uid, uint16_t port, const std::string& request);

// True when the peer closed (or reset) the connection within the read timeout.
bool peerCloses(int fd);

// One WebSocket frame as a client sends it: `first` is the FIN/RSV/opcode byte.
std::string frame(uint8_t first, const std::string& payload, bool masked = true);
// A WebSocket opened by hand at `path`; -1 when the handshake fails.
int openRawSocket(uint16_t port, const std::string& path, const std::string& origin = "");
// The payload of the next (unfragmented, short) frame from the server.
std::string readFramePayload(int fd);

}  // namespace sigvale::test
