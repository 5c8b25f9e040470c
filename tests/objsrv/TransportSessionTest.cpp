// Objects over WebSocket connections: calls and error information, the bounds on frames,
// connections and time, and the server's lifetime.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "platform/objsrv/ObjectConnection.h"
#include "tests/objsrv/ObjsrvTestSupport.h"

using namespace sigvale::platform::objsrv;
using namespace sigvale::test;

namespace {

// Connects by the upper-case class id. On failure the EXPECT logs why, and callers must ASSERT the
// returned pointer before use.
std::unique_ptr<ObjectConnection> nativeClient(uint16_t port) {
  std::unique_ptr<ObjectConnection> c;
  std::string why;
  EXPECT_EQ(ObjectConnection::connect(port, kTestClsid.upper(), c, why), S_OK) << why;
  return c;
}

}  // namespace

TEST(Session, NativeClientCallsAndGetsErrorInformation) {
  RunningServer server(testSettings());
  auto c = nativeClient(server.port());
  ASSERT_TRUE(c);
  // A non-ASCII string survives the UTF-16 round trip. "Echo" here and "echo" below reach the same
  // member, so name lookup ignores case.
  const CallResult echo = c->call(u"Echo", {Variant{std::u16string(u"grüße")}});
  ASSERT_TRUE(echo.succeeded());
  EXPECT_EQ(std::get<std::u16string>(echo.value), u"grüße");
  int32_t id = 0;
  // Resolves the id once and calls by it, which is the dispatch path that idOfName and callDispid
  // give a native client.
  ASSERT_EQ(c->idOfName(u"fail", id), S_OK);
  const CallResult fail = c->callDispid(id, {});
  // The error code and all three error fields must arrive exactly as the object raised them.
  EXPECT_EQ(fail.hr, 0x80000003u);
  EXPECT_EQ(fail.error.source, u"{0D8E5C4A-1B2C-4D3E-8F90-A1B2C3D4E5F6}");
  EXPECT_EQ(fail.error.iid, "{5A6B7C8D-9E0F-4A1B-8C2D-3E4F5A6B7C8D}");
  EXPECT_EQ(fail.error.description, u"0072:test failure");
  // Wrong argument count and unknown names come back as dispatch errors, not as a dropped
  // connection.
  EXPECT_EQ(c->call(u"echo", {}).hr, DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(c->call(u"missing", {}).hr, DISP_E_UNKNOWNNAME);
  // A native client has no page, so no site.
  EXPECT_EQ(std::get<std::u16string>(c->get(u"site").value), u"");
}

TEST(Session, ThePageOriginIsTheSite) {
  RunningServer server(testSettings());
  // Opening with an Origin header makes that origin the object's site, which "get site" then
  // returns verbatim.
  const int fd = openRawSocket(server.port(), "/" + kTestClsid.upper(), "http://localhost:9000");
  ASSERT_GE(fd, 0);
  // 0x81 is a final text frame under RFC 6455.
  sendAll(fd, frame(0x81, R"({"id":1,"op":"get","name":"site"})"));
  EXPECT_EQ(readFramePayload(fd), R"({"id":1,"result":"http://localhost:9000"})");
  // A malformed call is answered with error information, and the object stays usable.
  sendAll(fd, frame(0x81, R"({"id":2,"op":"call"})"));
  // The call without a name gets an error reply carrying an hresult field. The id 3 call that
  // follows still succeeds on the same socket.
  EXPECT_NE(readFramePayload(fd).find(R"("hresult":2147942487)"), std::string::npos);
  sendAll(fd, frame(0x81, R"({"id":3,"op":"call","name":"echo","args":["x"]})"));
  EXPECT_EQ(readFramePayload(fd), R"({"id":3,"result":"x"})");
  close(fd);
}

TEST(Session, BadFramesEndOnlyTheirConnection) {
  RunningServer server(testSettings());
  // Eighty-one 1 KiB fragments with no final frame, 81 KiB in all. This is above the 70 KiB single
  // message that is also refused, so splitting a message cannot get round the size bound.
  std::string flood = frame(0x01, std::string(1024, 'a'));  // text, not final
  for (int i = 0; i < 80; ++i) flood += frame(0x00, std::string(1024, 'a'));  // continuations, never final
  const struct {
    const char* name;
    std::string bytes;
  } rows[] = {
      {"unmasked client frame", frame(0x81, "{}", false)},
      {"reserved opcode", frame(0x83, "{}")},
      {"binary message", frame(0x82, "{}")},
      {"compressed frame without the extension", frame(0xC1, "{}")},
      {"ping longer than 125 bytes", frame(0x89, std::string(126, 'p'))},
      {"oversized message", frame(0x81, std::string(70 * 1024, 'm'))},
      {"fragment flood", flood},
      {"continuation without a start", frame(0x80, "{}")},
  };
  // Each bad input gets its own connection and must be closed by the server. The native client
  // afterwards proves the server itself kept running.
  for (const auto& r : rows) {
    const int fd = openRawSocket(server.port(), "/" + kTestClsid.upper());
    ASSERT_GE(fd, 0) << r.name;
    sendAll(fd, r.bytes);
    EXPECT_TRUE(peerCloses(fd)) << r.name;
    close(fd);
  }
  auto c = nativeClient(server.port());
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->call(u"echo", {Variant{std::u16string(u"still here")}}).succeeded());
}

TEST(Session, ConnectionFloodIsCutOffAndNewcomersAreStillServed) {
  ServerSettings s = testSettings();
  // Long timeouts keep the eight header-less connections open for the whole test, so only eviction
  // can close them.
  s.headerTimeoutMs = 10000;
  s.handshakeTimeoutMs = 10000;
  RunningServer server(s);
  std::vector<int> fds;
  for (int i = 0; i < 28; ++i) fds.push_back(connectLoopback(server.port(), 1500));
  // The places are held by 8 connections that never send their headers; the other 20 are closed.
  auto closedCount = [&] {
    int closed = 0;
    char c;
    // A non-blocking peek returns 0 only after an orderly close by the server. An open, silent
    // socket gives -1 and is not counted.
    for (int fd : fds) closed += recv(fd, &c, 1, MSG_DONTWAIT | MSG_PEEK) == 0 ? 1 : 0;
    return closed;
  };
  // Polls for up to 250 × 20 ms = 5 s until 20 closes are seen. The extra 100 ms would expose a
  // wrongful 21st close.
  for (int i = 0; i < 250 && closedCount() < 20; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(closedCount(), 20);
  // While they still hold every place, a client that completes its handshake gets one: the
  // oldest unfinished handshake makes room for it.
  auto c = nativeClient(server.port());
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->call(u"echo", {Variant{std::u16string(u"ok")}}).succeeded());
  // The native client's completed handshake evicted exactly one of the header-less sockets.
  EXPECT_EQ(closedCount(), 21);
  // A finished handshake is not dropped for newcomers: at the limit with no handshake left to
  // drop, the newcomer is closed and the client keeps its object.
  std::vector<int> more;
  // Each of these seven finished handshakes evicts one remaining header-less socket: 21 + 7 = 28
  // closed, and every place now holds a finished handshake.
  for (int i = 0; i < 7; ++i) more.push_back(openRawSocket(server.port(), "/" + kTestClsid.upper()));
  for (int fd : more) EXPECT_GE(fd, 0);
  EXPECT_EQ(closedCount(), 28);
  const int late = connectLoopback(server.port(), 1500);
  // With nothing unfinished left to evict, the newcomer is the one that is closed.
  EXPECT_TRUE(peerCloses(late));
  EXPECT_TRUE(c->call(u"echo", {Variant{std::u16string(u"still")}}).succeeded());
  close(late);
  for (int fd : fds) close(fd);
  for (int fd : more) close(fd);
}

TEST(Session, SilentAndSlowConnectionsTimeOut) {
  ServerSettings s = testSettings();
  // The 300 ms limit must cut off three stages: a socket that sends nothing, headers that never
  // end, and an upgraded socket that sends no frames.
  s.idleTimeoutMs = 300;
  RunningServer server(s);
  const int silent = connectLoopback(server.port());
  EXPECT_TRUE(peerCloses(silent));
  close(silent);
  const int slow = connectLoopback(server.port());
  sendAll(slow, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");  // and never the end of the headers
  EXPECT_TRUE(peerCloses(slow));
  close(slow);
  const int idleSocket = openRawSocket(server.port(), "/" + kTestClsid.upper());
  ASSERT_GE(idleSocket, 0);
  EXPECT_TRUE(peerCloses(idleSocket));
  close(idleSocket);
}

TEST(Session, ManyClientsAtOnceGetTheirOwnAnswers) {
  ServerSettings s = testSettings();
  // Room for all 16 client connections at once.
  s.maxConnections = 32;
  RunningServer server(s);
  std::vector<std::thread> threads;
  // Atomic, because all 16 threads increment these counters concurrently.
  std::atomic<int> wrong{0}, done{0};
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&, t] {
      std::unique_ptr<ObjectConnection> c;
      std::string why;
      if (ObjectConnection::connect(server.port(), kTestClsid.upper(), c, why) != S_OK) {
        ++wrong;
        return;
      }
      for (int i = 0; i < 50; ++i) {
        // Each thread's strings carry its own letter, A to P, so an answer delivered to the wrong
        // client fails the comparison.
        const std::u16string mine = u"client " + std::u16string(1, static_cast<char16_t>(u'A' + t)) +
                                    u" call " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
        const CallResult r = c->call(u"echo", {Variant{mine}});
        if (!r.succeeded() || std::get<std::u16string>(r.value) != mine) ++wrong;
        ++done;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(done, 16 * 50);
}

TEST(Lifetime, LockCountCallsBackAtZero) {
  // The module starts suspended: createObject gives null until resume is called.
  ServerModule module;
  int zero = 0;
  module.onCountZero([&] { ++zero; });
  module.registerClass({kTestClsid, "", [] { return std::make_unique<TestObject>(); }});
  // Class lookup resolves the lower-case, upper-case and bare hexadecimal forms to the same class.
  EXPECT_EQ(module.createObject(*module.findClass(kTestClsid.lower())), nullptr);  // still suspended
  module.resume();
  auto a = module.createObject(*module.findClass(kTestClsid.upper()));
  auto b = module.createObject(*module.findClass("0d8e5c4a-1b2c-4d3e-8f90-a1b2c3d4e5f6"));
  module.lock();
  // Two live objects plus one explicit lock make 3. Releasing both objects leaves 1, so the zero
  // callback fires only after unlock, and only once.
  EXPECT_EQ(module.lockCount(), 3);
  a.reset();
  b.reset();
  EXPECT_EQ(zero, 0);
  module.unlock();
  EXPECT_EQ(zero, 1);
}

TEST(Lifetime, ServerEndsAfterItsLastObjectGoes) {
  ServerSettings s = testSettings();
  // 200 ms of idleness ends the server, but only while no object is alive.
  s.idleExitMs = 200;
  RunningServer server(s);
  auto c = nativeClient(server.port());
  ASSERT_TRUE(c);
  // Unused time while an object lives does not count.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_TRUE(c->call(u"echo", {Variant{std::u16string(u"alive")}}).succeeded());
  c->release();
  EXPECT_TRUE(server.endsWithin(4000));
}

TEST(Lifetime, AStartedServerWithoutClientsEnds) {
  ServerSettings s = testSettings();
  s.idleExitMs = 200;
  // Started with idleFromStart, the server counts idle time from launch and exits without any
  // client. Started by hand, it keeps running for at least the 500 ms checked.
  RunningServer byActivation(s, /*idleFromStart=*/true);
  RunningServer byHand(s, /*idleFromStart=*/false);
  EXPECT_TRUE(byActivation.endsWithin(4000));
  EXPECT_FALSE(byHand.endsWithin(500));
}
