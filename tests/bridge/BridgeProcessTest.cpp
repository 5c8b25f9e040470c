// The bridge as a program: its switches, activation by native clients, the hand-over of a
// listening socket, and its answer when the core library is missing or incomplete.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "bridge/BridgeIdentity.h"
#include "platform/objsrv/Activation.h"
#include "platform/objsrv/RunFile.h"
#include "platform/objsrv/ServerSettings.h"
#include "platform/registry/Registry.h"
#include "platform/text/Utf.h"
#include "tests/objsrv/ObjsrvTestSupport.h"
#include "tests/support/Shell.h"
#include "tests/support/TempProfile.h"

using namespace sigvale::platform;
using namespace sigvale::platform::objsrv;
using sigvale::bridge::kClsidSigvaleCls;

namespace {

const std::string kBridge = std::string(SIGVALE_BUILD_DIR) + "/bin/sigvalenativeactivex";
// The class key under one hive, with the id in lower case; RegistrationSwitches opens it under
// both the machine hive and the user hive.
const std::u16string kClassKey = u"Software\\Classes\\CLSID\\{c453f411-c676-44b6-ad8c-18688bc5ecfc}";

// kill with signal 0 only probes for the process; a pid of 0 or below counts as gone, since
// kill(0, …) would address the caller's own process group.
bool alive(pid_t pid) { return pid > 0 && kill(pid, 0) == 0; }

bool waitGone(pid_t pid, int ms) {
  // Up to ms / 20 polls 20 ms apart, e.g. 5000 gives 250 polls, plus one last check after them.
  for (int i = 0; i < ms / 20; ++i) {
    if (!alive(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return !alive(pid);
}

// The process id in the bridge's run record, 0 when none.
pid_t recordedPid(const sigvale::test::TempProfile& profile) {
  // The run record is named by the lower-case class id; a missing file, or text that is no number,
  // leaves pid at 0.
  std::ifstream f(profile.root() + "/run/objsrv/c453f411-c676-44b6-ad8c-18688bc5ecfc");
  long pid = 0;
  f >> pid;
  return static_cast<pid_t>(pid);
}

// Server settings in the user's hive: any free port, a short idle exit.
void quickSettings() {
  // Port 0 takes any free port, and IdleExitMs 300 lets an activated server with no objects end
  // soon, which the tests wait 700 ms for. An ASSERT failing here returns only from this helper.
  RegKey k;
  ASSERT_EQ(k.create(HKEY_CURRENT_USER, serverSettingsKey("sigvalenativeactivex")), ERROR_SUCCESS);
  k.setDword(u"Port", 0);
  k.setDword(u"IdleExitMs", 300);
}

// Ends servers a failed test may leave behind.
struct ServerReaper {
  const sigvale::test::TempProfile& profile;
  ~ServerReaper() {
    if (const pid_t pid = recordedPid(profile); alive(pid)) kill(pid, SIGKILL);
  }
};

std::u16string str(HKEY root, const std::u16string& path, const std::u16string& name = u"") {
  RegKey k;
  std::u16string v;
  if (k.open(root, path) != ERROR_SUCCESS || k.getString(name, v) != ERROR_SUCCESS) return u"<none>";
  return v;
}

CallResult randomBytes(ObjectConnection& c) {
  return c.call(u"hdlReqU16", {Variant{std::u16string(u"/rand/rand")}, Variant{std::u16string(u"{\"byteLen\":16}")}});
}

}  // namespace

TEST(BridgeProgram, RegistrationSwitches) {
  sigvale::test::TempProfile profile;
  const struct {
    std::vector<std::string> args;
    bool machine, user;
  } rows[] = {
      {{"/regserver"}, true, false},
      {{"-UnregServer"}, false, false},
      {{"-RegServer", "word"}, true, false},
      {{"/RegServerPerUser"}, true, true},
      {{"/UNREGSERVERPERUSER"}, true, false},
      {{"-unregserver"}, false, false},
  };
  // Rows run in order, and each expects what the earlier rows left: /RegServerPerUser still sees
  // the machine key that "-RegServer word" made, and /UNREGSERVERPERUSER removes only the user
  // key. Case and the / or - prefix make no difference, and the extra "word" is ignored.
  for (const auto& r : rows) {
    EXPECT_EQ(sigvale::test::runProgram(kBridge, r.args), 0) << r.args[0];
    RegKey k;
    EXPECT_EQ(k.open(HKEY_LOCAL_MACHINE, kClassKey) == ERROR_SUCCESS, r.machine) << r.args[0];
    EXPECT_EQ(k.open(HKEY_CURRENT_USER, kClassKey) == ERROR_SUCCESS, r.user) << r.args[0];
  }
  // A registry that cannot be written: the failure's HRESULT, cut to the exit code's 8 bits.
  const std::string home = std::getenv("SIGVALE_HOME");
  // A profile path under /dev/null can never be created, so registration cannot write its
  // registry.
  setenv("SIGVALE_HOME", "/dev/null/profile", 1);
  EXPECT_NE(sigvale::test::runProgram(kBridge, {"/RegServer"}), 0);
  setenv("SIGVALE_HOME", home.c_str(), 1);

  // Registers again and checks the values written; the class root is read with the upper-case id
  // and must show the machine registration's default value.
  sigvale::test::runProgram(kBridge, {"/RegServer"});
  const std::string exe = std::filesystem::canonical(kBridge).string();
  EXPECT_EQ(str(HKEY_CLASSES_ROOT, u"CLSID\\{C453F411-C676-44B6-AD8C-18688BC5ECFC}"), u"SigvaleCls class");
  EXPECT_EQ(str(HKEY_LOCAL_MACHINE, kClassKey + u"\\LocalServer32"), u"\"" + sigvale::text::toU16(exe) + u"\"");
  EXPECT_EQ(str(HKEY_LOCAL_MACHINE, kClassKey + u"\\LocalServer32", u"ServerExecutable"), sigvale::text::toU16(exe));
  EXPECT_EQ(str(HKEY_LOCAL_MACHINE, kClassKey + u"\\TypeLib"), u"{af98c250-e3e2-4e03-b571-e76d661b76df}");
  EXPECT_EQ(str(HKEY_LOCAL_MACHINE, kClassKey + u"\\Version"), u"1.0");
  RegKey programmable;
  EXPECT_EQ(programmable.open(HKEY_LOCAL_MACHINE, kClassKey + u"\\Programmable"), ERROR_SUCCESS);
}

TEST(BridgeProgram, TheBareWordRunsAServer) {
  sigvale::test::TempProfile profile;
  quickSettings();
  ServerReaper reaper{profile};
  const pid_t pid = fork();
  if (pid == 0) {
    // "RegServer" without / or - is no switch, so the bridge starts as a server, and its run
    // record must show its pid within 250 × 20 ms.
    execl(kBridge.c_str(), kBridge.c_str(), "RegServer", static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 250 && recordedPid(profile) != pid; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(recordedPid(profile), pid);
  // Started by hand and never used, it keeps serving past the idle delay.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_TRUE(alive(pid));
  RegKey k;
  // Nor does the bare word register the class.
  EXPECT_NE(k.open(HKEY_CLASSES_ROOT, u"CLSID\\{c453f411-c676-44b6-ad8c-18688bc5ecfc}"), ERROR_SUCCESS);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(runningPort(kClsidSigvaleCls));
}

TEST(BridgeProgram, ActivationStartsOneServerForAllClientsWhichEndsWhenUnused) {
  sigvale::test::TempProfile profile;
  ServerReaper reaper{profile};
  ASSERT_EQ(sigvale::test::runProgram(kBridge, {"/RegServerPerUser"}), 0);
  quickSettings();
  std::unique_ptr<ObjectConnection> first, second;
  std::string why;
  // The first activation starts a server; the second must reuse it, as the unchanged pid in the
  // run record shows.
  ASSERT_EQ(createInstance(kClsidSigvaleCls, first, why), S_OK) << why;
  const pid_t pid = recordedPid(profile);
  ASSERT_TRUE(alive(pid));
  ASSERT_EQ(createInstance(kClsidSigvaleCls, second, why), S_OK) << why;
  EXPECT_EQ(recordedPid(profile), pid);

  for (auto* c : {first.get(), second.get()}) {
    const CallResult r = randomBytes(*c);
    ASSERT_TRUE(r.succeeded()) << sigvale::text::toU8(r.error.description);
    EXPECT_NE(sigvale::text::toU8(std::get<std::u16string>(r.value)).find("\"retCode\":0"), std::string::npos);
  }
  // An unknown route with an empty second argument fails with this HRESULT and a description in
  // exactly this form.
  const CallResult bad = second->call(u"hdlReqU16", {Variant{std::u16string(u"/dirirude/login")}, Variant{}});
  EXPECT_EQ(bad.hr, 0x80000003u);
  EXPECT_EQ(bad.error.description, u"0072:error in handleReq : 0x21010003:0x80000003(00000000)");

  // Releasing one object keeps the server past the 300 ms idle delay; only after the last release
  // must it exit, within 5 s, with its run record gone.
  first->release();
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_TRUE(alive(pid)) << "one object still lives";
  EXPECT_TRUE(randomBytes(*second).succeeded());
  second->release();
  EXPECT_TRUE(waitGone(pid, 5000));
  EXPECT_FALSE(runningPort(kClsidSigvaleCls));
}

TEST(BridgeProgram, TheTokenEditionFolderServesTheTokenRoutes) {
  const std::string tokenBridge = std::string(SIGVALE_BUILD_DIR) + "/bin/token/sigvalenativeactivex";
  sigvale::test::TempProfile profile;
  ServerReaper reaper{profile};
  ASSERT_EQ(sigvale::test::runProgram(tokenBridge, {"/RegServerPerUser"}), 0);
  quickSettings();
  std::unique_ptr<ObjectConnection> c;
  std::string why;
  ASSERT_EQ(createInstance(kClsidSigvaleCls, c, why), S_OK) << why;
  // In this edition the random route is /dirirude/random with "bytelen"; 3 bytes encode as 4
  // Base64 characters, so the answer has the same length as the template with "AAAA".
  const CallResult r =
      c->call(u"hdlReqU16", {Variant{std::u16string(u"/dirirude/random")}, Variant{std::u16string(u"{\"bytelen\":3}")}});
  ASSERT_TRUE(r.succeeded()) << sigvale::text::toU8(r.error.description);
  const std::string answer = sigvale::text::toU8(std::get<std::u16string>(r.value));
  EXPECT_EQ(answer.size(), std::string(R"({"result":"AAAA","ret":0})").size()) << answer;
  EXPECT_NE(answer.find("\"ret\":0"), std::string::npos) << answer;
  // The standard edition's routes are not in this folder's library.
  EXPECT_EQ(randomBytes(*c).hr, 0x80000003u);
  c->release();
}

TEST(BridgeProgram, UnregisteredClassIsNotActivated) {
  sigvale::test::TempProfile profile;
  std::unique_ptr<ObjectConnection> c;
  std::string why;
  // With a fresh profile nothing is registered, so activation is refused outright.
  EXPECT_EQ(createInstance(kClsidSigvaleCls, c, why), REGDB_E_CLASSNOTREG);
}

TEST(BridgeProgram, UsesAListeningSocketHandedOver) {
  sigvale::test::TempProfile profile;
  // Bound to loopback port 0 so that the kernel picks the port, which getsockname then reads back.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  ASSERT_EQ(listen(listener, 16), 0);
  socklen_t len = sizeof(a);
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  const uint16_t port = ntohs(a.sin_port);

  const pid_t pid = fork();
  if (pid == 0) {
    // The handed-over socket must be descriptor 3, and LISTEN_PID names the child itself, because
    // getpid after fork keeps its value across exec; LISTEN_FDS=1 says that one socket is passed.
    dup2(listener, 3);
    setenv("LISTEN_FDS", "1", 1);
    setenv("LISTEN_PID", std::to_string(getpid()).c_str(), 1);
    execl(kBridge.c_str(), kBridge.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent closes its copy while the child's still listens; connections queue in the backlog
  // of 16 until the bridge accepts, so no wait for a run record is needed.
  close(listener);
  std::unique_ptr<ObjectConnection> c;
  std::string why;
  ASSERT_EQ(ObjectConnection::connect(port, kClsidSigvaleCls.upper(), c, why), S_OK) << why;
  EXPECT_TRUE(randomBytes(*c).succeeded());
  c.reset();
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

TEST(BridgeProgram, MissingOrIncompleteCoreLibraryIsAComError) {
  const struct {
    const char* name;
    const char* library;  // copied beside the bridge as the core library, or none
    objsrv::HRESULT hr;
    const char* says;
  } rows[] = {
      {"no library", nullptr, HRESULT_MOD_NOT_FOUND, "cannot load the core library "},
      {"no hdlReqU16", SIGVALE_STUB_CORE, HRESULT_PROC_NOT_FOUND, "does not export hdlReqU16"},
  };
  for (const auto& r : rows) {
    sigvale::test::TempProfile profile;
    ServerReaper reaper{profile};
    const std::string dir = profile.path("app");
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(kBridge, dir + "/sigvalenativeactivex");
    // The bridge copy must report lumsigvalecore.so beside itself: the first row leaves none
    // there, and the second copies a stub that lacks hdlReqU16. Registering from the copy makes
    // activation start the copy.
    if (r.library != nullptr) std::filesystem::copy_file(r.library, dir + "/lumsigvalecore.so");
    ASSERT_EQ(sigvale::test::runProgram(dir + "/sigvalenativeactivex", {"-RegServerPerUser"}), 0);
    quickSettings();
    std::unique_ptr<ObjectConnection> c;
    std::string why;
    ASSERT_EQ(createInstance(kClsidSigvaleCls, c, why), S_OK) << why;
    for (int call = 0; call < 2; ++call) {  // the failure stays a clean error on every call
      const CallResult res = randomBytes(*c);
      EXPECT_EQ(res.hr, r.hr) << r.name;
      const std::string d = sigvale::text::toU8(res.error.description);
      EXPECT_NE(d.find(r.says), std::string::npos) << d;
      EXPECT_NE(d.find(dir + "/lumsigvalecore.so"), std::string::npos) << d;
      EXPECT_EQ(res.error.source, u"{C453F411-C676-44B6-AD8C-18688BC5ECFC}");
    }
  }
}

namespace {

// Reads the "VmRSS:" line of the process status, given in kB; stol skips the spaces before the
// number. Returns -1 when no such line is found.
long residentKiB(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// 16 connections at once each send a 4 MiB message and 16 more a flood of fragments.
void floodRound(uint16_t port) {
  const std::string path = "/" + kClsidSigvaleCls.upper();
  // One opening text frame (opcode 0x01, not final) and 64 continuation frames (0x00) of 4096
  // bytes each, 65 × 4096 = 266,240 payload bytes that never finish; big is one final text frame
  // of 4 MiB. Both exceed the 64 KiB MaxMessageBytes set in the test.
  std::string fragments = sigvale::test::frame(0x01, std::string(4096, 'f'));
  for (int i = 0; i < 64; ++i) fragments += sigvale::test::frame(0x00, std::string(4096, 'f'));
  const std::string big = sigvale::test::frame(0x81, std::string(4 << 20, 'm'));
  std::vector<std::thread> senders;
  for (int i = 0; i < 32; ++i) {
    senders.emplace_back([&, i] {
      const int fd = sigvale::test::openRawSocket(port, path);
      if (fd < 0) return;
      // Odd i sends big and even i sends the fragments, 16 connections each, so all 32 stay below
      // the MaxConnections of 40.
      sigvale::test::sendAll(fd, i % 2 ? big : fragments);
      sigvale::test::peerCloses(fd);
      close(fd);
    });
  }
  for (auto& t : senders) t.join();
}

}  // namespace

TEST(BridgeProgram, FloodsOfLargeMessagesKeepMemoryBounded) {
  sigvale::test::TempProfile profile;
  ServerReaper reaper{profile};
  {
    RegKey k;
    ASSERT_EQ(k.create(HKEY_CURRENT_USER, serverSettingsKey("sigvalenativeactivex")), ERROR_SUCCESS);
    k.setDword(u"Port", 0);
    // The message limit is 64 KiB and at most 40 connections are allowed; no IdleExitMs is set
    // here.
    k.setDword(u"MaxMessageBytes", 64 * 1024);
    k.setDword(u"MaxConnections", 40);
  }
  const pid_t pid = fork();
  if (pid == 0) {
    // Freed memory is reused soon, so that the resident size tells what the server holds.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The existing ASAN options are kept, and the quarantine setting is appended after a colon.
    setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":quarantine_size_mb=4").c_str(), 1);
    execl(kBridge.c_str(), kBridge.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 250 && !runningPort(kClsidSigvaleCls); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto port = runningPort(kClsidSigvaleCls);
  ASSERT_TRUE(port);
  std::unique_ptr<ObjectConnection> c;
  std::string why;
  ASSERT_EQ(ObjectConnection::connect(*port, kClsidSigvaleCls.upper(), c, why), S_OK) << why;
  ASSERT_TRUE(randomBytes(*c).succeeded());

  // The first round settles buffers that are allocated once, so it serves as the baseline; the
  // three later rounds may then add less than 24 × 1024 KiB = 24 MiB.
  floodRound(*port);
  const long afterFirst = residentKiB(pid);
  for (int round = 0; round < 3; ++round) floodRound(*port);
  const long afterLast = residentKiB(pid);
  // Unbounded buffering would hold 64 MiB per round; the server may grow only a little.
  EXPECT_LT(afterLast - afterFirst, 24 * 1024) << afterFirst << " KiB, then " << afterLast << " KiB";
  // The allowed client was never disturbed.
  EXPECT_TRUE(randomBytes(*c).succeeded());
  c.reset();
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

TEST(BridgeProgram, SixteenClientsAtOnceGetTheirOwnAnswers) {
  sigvale::test::TempProfile profile;
  ServerReaper reaper{profile};
  ASSERT_EQ(sigvale::test::runProgram(kBridge, {"/RegServerPerUser"}), 0);
  quickSettings();
  std::vector<std::unique_ptr<ObjectConnection>> clients(16);
  for (auto& c : clients) {
    std::string why;
    ASSERT_EQ(createInstance(kClsidSigvaleCls, c, why), S_OK) << why;
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (size_t t = 0; t < clients.size(); ++t) {
    threads.emplace_back([&, t] {
      // Each client asks for its own length, so a crossed answer shows in the Base64 size.
      const size_t n = 1 + 3 * t;
      const std::u16string params = u"{\"byteLen\":" + sigvale::text::toU16(std::to_string(n)) + u"}";
      for (int i = 0; i < 40; ++i) {
        const CallResult r = clients[t]->call(u"hdlReqU16", {Variant{std::u16string(u"/rand/rand")}, Variant{params}});
        if (!r.succeeded()) {
          ++wrong;
          continue;
        }
        const std::string json = sigvale::text::toU8(std::get<std::u16string>(r.value));
        // 8 is the length of "rand":" with its three quotes, so start points at the first Base64
        // character.
        const auto start = json.find("\"rand\":\"") + 8;
        const auto end = json.find('"', start);
        // Base64 of n bytes has 4 × ((n + 2) / 3) characters: client 0 asks for 1 byte and expects
        // 4, and client 5 asks for 16 and expects 24. A failed call counts as wrong too.
        if (end - start != 4 * ((n + 2) / 3)) ++wrong;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
}
