// The legacy server as a program and as an object: registration by its scripts, activation by
// CLSID and ProgIDs, ver and reqHdl from a native client, and its error information.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "legacy/com/ComError.h"
#include "legacy/com/LegacyIdentity.h"
#include "legacy/com/LumSigvaleCtl.h"
#include "legacy/handlers/RouteTable.h"
#include "platform/objsrv/Activation.h"
#include "platform/objsrv/ApprovedOrigins.h"
#include "platform/objsrv/ObjectServer.h"
#include "platform/objsrv/Registration.h"
#include "platform/objsrv/RunFile.h"
#include "platform/objsrv/ServerSettings.h"
#include "platform/registry/Registry.h"
#include "platform/text/Utf.h"
#include "tests/objsrv/ObjsrvTestSupport.h"
#include "tests/support/Shell.h"
#include "tests/support/TempProfile.h"

using namespace sigvale::platform;
using namespace sigvale::platform::objsrv;
using sigvale::legacy::kClsidLumSigvaleCtl;
using sigvale::text::toU16;
using sigvale::text::toU8;

namespace {

// kBadRequest is the exact description a refused reqHdl call carries: site 0065, the text, then
// the result 0x80000002 and the extra value in eight hex digits.
const std::string kServer = std::string(SIGVALE_BUILD_DIR) + "/bin/LumSigvale";
const std::u16string kClsidKey = u"CLSID\\{5B2F14E0-6ADF-486F-92BE-939D676F4EAF}";
const char16_t kBadRequest[] = u"0065:bad reqOpt or reqParams:0x80000002(00000000)";

// Every key and value below a key, one line each, in enumeration order.
void dump(HKEY root, const std::u16string& path, std::string& out) {
  RegKey k;
  if (k.open(root, path) != ERROR_SUCCESS) return;
  out += toU8(path) + "\n";
  std::vector<std::u16string> names;
  k.valueNames(names);
  for (const auto& n : names) {
    DWORD type = 0;
    std::vector<uint8_t> data;
    k.getValue(n, type, data);
    out += "  " + toU8(n) + " " + std::to_string(type) + " " + std::string(data.begin(), data.end()) + "\n";
  }
  k.subKeyNames(names);
  for (const auto& n : names) dump(root, path + u"\\" + n, out);
}

// The two hives are separated by "--", so a key that moves from one hive to the other still
// changes the text.
std::string classesOfBothHives() {
  std::string out;
  dump(HKEY_LOCAL_MACHINE, u"Software\\Classes", out);
  out += "--\n";
  dump(HKEY_CURRENT_USER, u"Software\\Classes", out);
  return out;
}

std::u16string str(const std::u16string& path, const std::u16string& name = u"") {
  RegKey k;
  std::u16string v;
  if (k.open(HKEY_CLASSES_ROOT, path) != ERROR_SUCCESS || k.getString(name, v) != ERROR_SUCCESS) return u"<none>";
  return v;
}

// Settings in the user's hive: any free port, a short idle exit.
void quickSettings() {
  RegKey k;
  // ASSERT_EQ in a void helper returns only from this helper on failure, and the calling test goes
  // on.
  ASSERT_EQ(k.create(HKEY_CURRENT_USER, serverSettingsKey("LumSigvale")), ERROR_SUCCESS);
  k.setDword(u"Port", 0);
  k.setDword(u"IdleExitMs", 300);
}

// The run file is named by the lower-case CLSID and holds the pid as text. A missing file leaves
// pid 0, which alive treats as not running.
pid_t recordedPid(const sigvale::test::TempProfile& profile) {
  std::ifstream f(profile.root() + "/run/objsrv/5b2f14e0-6adf-486f-92be-939d676f4eaf");
  long pid = 0;
  f >> pid;
  return static_cast<pid_t>(pid);
}

// Signal 0 only tests whether the process exists. A pid of 0 is excluded because kill(0, ...)
// would address the whole process group.
bool alive(pid_t pid) { return pid > 0 && kill(pid, 0) == 0; }

// The loop polls every 20 ms, so 5000 ms allows at most 250 checks.
bool waitGone(pid_t pid, int ms) {
  for (int i = 0; i < ms / 20 && alive(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return !alive(pid);
}

// Sends SIGKILL to the recorded server when a test leaves, including through an early ASSERT
// return, so a failed test leaves no server behind.
struct ServerReaper {
  const sigvale::test::TempProfile& profile;
  ~ServerReaper() {
    if (const pid_t pid = recordedPid(profile); alive(pid)) kill(pid, SIGKILL);
  }
};

// reqHdl takes the route first and the parameters second, each as a string Variant.
CallResult request(ObjectConnection& c, const std::u16string& route, const std::u16string& params) {
  return c.call(u"reqHdl", {Variant{route}, Variant{params}});
}

}  // namespace

// Both local servers print their switches for a help switch and end at once instead of serving.
TEST(LegacyProgram, BothServersPrintTheirSwitchesForHelp) {
  sigvale::test::TempProfile profile;
  for (const std::string program : {"LumSigvale", "sigvalenativeactivex"}) {
    for (const char* help : {"--help", "/?"}) {
      // timeout 30 bounds a server that would start serving instead of printing usage. The output
      // must begin with the usage line, name the server's settings key and list /RegServerPerUser.
      const auto r = sigvale::test::runShell("timeout 30 " + std::string(SIGVALE_BUILD_DIR) + "/bin/" + program + " " +
                                             sigvale::test::shellQuote(help) + " 2>&1");
      EXPECT_EQ(r.status, 0) << program << " " << help << "\n" << r.output;
      EXPECT_EQ(r.output.rfind("usage: " + program + " [SWITCH]\n", 0), 0u) << r.output;
      EXPECT_NE(r.output.find("ObjectServers\\" + program + ")"), std::string::npos) << r.output;
      EXPECT_NE(r.output.find("  /RegServerPerUser "), std::string::npos) << r.output;
    }
  }
}

TEST(LegacyProgram, RegistrationWritesTheScriptsAndUnregistrationTakesThemBack) {
  sigvale::test::TempProfile profile;
  // Classes that were there before, in both hives: another server, another application identity.
  for (const char* scope : {"/RegServer", "/RegServerPerUser"}) {
    // Keys of another server and another AppID in both hives make the snapshot non-empty, so
    // unregistration must remove only its own keys.
    ASSERT_EQ(sigvale::test::runProgram(std::string(SIGVALE_BUILD_DIR) + "/bin/sigvalenativeactivex", {scope}), 0);
  }
  for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    RegKey other;
    ASSERT_EQ(other.create(hive, u"Software\\Classes\\AppID\\{00000000-1111-2222-3333-444444444444}"), ERROR_SUCCESS);
    other.setString(u"", u"Other");
  }
  const std::string before = classesOfBothHives();
  // The expected LocalServer32 value is the binary's canonical path, with symlinks and relative
  // parts resolved.
  const std::u16string exe = toU16(std::filesystem::canonical(kServer).string());

  // The empty scope registers per machine and "PerUser" per user, and HKEY_CLASSES_ROOT shows
  // either, so the same reads serve both passes.
  for (const char* scope : {"", "PerUser"}) {
    ASSERT_EQ(sigvale::test::runProgram(kServer, {std::string("/RegServer") + scope}), 0) << scope;
    EXPECT_EQ(str(u"LumSigvale.LumSigvaleCtl.1"), u"LumSigvaleCtl Class");
    EXPECT_EQ(str(u"LumSigvale.LumSigvaleCtl.1\\CLSID"), u"{5B2F14E0-6ADF-486F-92BE-939D676F4EAF}");
    EXPECT_EQ(str(u"LumSigvale.LumSigvaleCtl"), u"LumSigvaleCtl Class");
    EXPECT_EQ(str(u"LumSigvale.LumSigvaleCtl\\CLSID"), u"{5B2F14E0-6ADF-486F-92BE-939D676F4EAF}");
    EXPECT_EQ(str(u"LumSigvale.LumSigvaleCtl\\CurVer"), u"LumSigvale.LumSigvaleCtl.1");
    EXPECT_EQ(str(kClsidKey), u"LumSigvaleCtl Class");
    EXPECT_EQ(str(kClsidKey + u"\\ProgID"), u"LumSigvale.LumSigvaleCtl.1");
    EXPECT_EQ(str(kClsidKey + u"\\VersionIndependentProgID"), u"LumSigvale.LumSigvaleCtl");
    EXPECT_EQ(str(kClsidKey + u"\\LocalServer32"), exe);
    EXPECT_EQ(str(kClsidKey + u"\\TypeLib"), u"{E772821C-9CEF-4E46-A379-728B86544D8B}");
    RegKey programmable;
    EXPECT_EQ(programmable.open(HKEY_CLASSES_ROOT, kClsidKey + u"\\Programmable"), ERROR_SUCCESS);
    EXPECT_EQ(str(u"AppID\\{E4090A89-7EAD-4C94-BCCF-655957D52A96}"), u"LumSigvale");
    EXPECT_EQ(str(u"AppID\\LumSigvale.EXE", u"AppID"), u"{E4090A89-7EAD-4C94-BCCF-655957D52A96}");
    EXPECT_EQ(str(u"TypeLib\\{E772821C-9CEF-4E46-A379-728B86544D8B}\\1.0"), u"LumSigvale 1.0 类型库");
    EXPECT_EQ(str(u"Interface\\{FE6302E2-5B6E-4386-914B-EAE555149320}"), u"ILumSigvaleCtl");
    EXPECT_EQ(classOfProgId("LumSigvale.LumSigvaleCtl"), kClsidLumSigvaleCtl);
    // Per user, nothing reaches the machine's classes.
    RegKey machine;
    // The machine hive holds the CLSID key only after a per-machine registration.
    EXPECT_EQ(machine.open(HKEY_LOCAL_MACHINE, u"Software\\Classes\\" + kClsidKey) == ERROR_SUCCESS,
              std::string(scope).empty());

    // Registering twice changes nothing; unregistering leaves the classes as they were.
    ASSERT_EQ(sigvale::test::runProgram(kServer, {std::string("-regserver") + scope}), 0);
    ASSERT_EQ(sigvale::test::runProgram(kServer, {std::string("-UnregServer") + scope}), 0) << scope;
    // Equality with the snapshot checks that every key written was removed and that the other
    // server's keys and the other AppID survived.
    EXPECT_EQ(classesOfBothHives(), before) << scope;
    EXPECT_FALSE(classOfProgId("LumSigvale.LumSigvaleCtl"));
  }
}

TEST(LegacyProgram, NativeClientsReachTheObjectByClassIdOrProgId) {
  sigvale::test::TempProfile profile;
  ServerReaper reaper{profile};
  ASSERT_EQ(sigvale::test::runProgram(kServer, {"/RegServerPerUser"}), 0);
  quickSettings();
  std::vector<std::unique_ptr<ObjectConnection>> objects;
  std::string why;
  // The ProgID matches regardless of case, and the CLSID in braces is accepted as a name, while an
  // unknown ProgID gives CO_E_CLASSSTRING.
  for (const char* name : {"LumSigvale.LumSigvaleCtl", "lumsigvale.lumsigvalectl.1",
                           "{5B2F14E0-6ADF-486F-92BE-939D676F4EAF}"}) {
    objects.emplace_back();
    ASSERT_EQ(createInstance(std::string_view(name), objects.back(), why), S_OK) << name << ": " << why;
  }
  std::unique_ptr<ObjectConnection> none;
  EXPECT_EQ(createInstance(std::string_view("LumSigvale.Nothing"), none, why), CO_E_CLASSSTRING);
  const pid_t pid = recordedPid(profile);
  ASSERT_TRUE(alive(pid));

  for (auto& o : objects) {
    const CallResult ver = o->get(u"ver");
    ASSERT_TRUE(ver.succeeded()) << toU8(ver.error.description);
    // The ver property and the version route report the same version. The stripped-executable test
    // below shows the case where none is present.
    EXPECT_EQ(std::get<std::u16string>(ver.value), u"3.6.0.2");
    const CallResult answer = request(*o, u"/Server/version", u"{\"outType\":0}");
    ASSERT_TRUE(answer.succeeded()) << toU8(answer.error.description);
    EXPECT_EQ(std::get<std::u16string>(answer.value), u"{\"retCode\":0,\"retMsg\":\"Success\",\"version\":\"3.6.0.2\"}");
  }
  const struct {
    const char16_t* route;
    const char16_t* params;
  } refused[] = {
      {u"/sign/sign", u"{}"}, {u"/Server/version", u"[{\"outType\":0}]"}, {u"/Server/version", u"{\"outType\":16.0}"},
      {u"/rand/rand", u"{\"byteLen\":\"16\"}"}, {u"", u""},
  };
  // Every refusal carries hr 0x80000002, the kBadRequest description, the versioned ProgID as
  // source and the interface IID.
  for (const auto& r : refused) {
    const CallResult res = request(*objects[0], r.route, r.params);
    EXPECT_EQ(res.hr, 0x80000002u) << toU8(r.route);
    EXPECT_EQ(res.error.description, kBadRequest) << toU8(r.route);
    EXPECT_EQ(res.error.source, u"LumSigvale.LumSigvaleCtl.1");
    EXPECT_EQ(res.error.iid, "{FE6302E2-5B6E-4386-914B-EAE555149320}");
  }
  // By DISPID as well.
  const CallResult byDispid = objects[1]->callDispid(2, {Variant{std::u16string(u"/Server/version")},
                                                         Variant{std::u16string(u"{\"outType\":1}")}});
  EXPECT_TRUE(byDispid.succeeded());

  // Releasing every object lets the 300 ms idle exit end the process, and no running port stays
  // recorded afterwards.
  objects.clear();
  EXPECT_TRUE(waitGone(pid, 5000)) << "the server ends once its objects are released";
  EXPECT_FALSE(runningPort(kClsidLumSigvaleCtl));
}

namespace {

class NoAnswerHdl final : public sigvale::legacy::IHandler {
 public:
  bool doInitReq(const std::string&) override { return true; }
  bool doGetResp(std::string&) override { return false; }
};

const sigvale::legacy::Route kNoAnswerRoutes[] = {{u"/none", &sigvale::legacy::makeHandler<NoAnswerHdl>}};
const sigvale::legacy::RouteTable kNoAnswerTable{kNoAnswerRoutes, 1};

}  // namespace

TEST(LegacyObject, AHandlerWithoutAnswerIsReportedWithItsSite) {
  sigvale::test::TempProfile profile;
  ServerModule module;
  // The factory binds the one-route table instead of the server's routes, so the object is served
  // in this process.
  module.registerClass({kClsidLumSigvaleCtl, sigvale::legacy::kProgId,
                        [] { return std::make_unique<sigvale::legacy::LumSigvaleCtl>(kNoAnswerTable); }});
  ServerSettings settings;
  ObjectServer server(module, settings);
  std::string why;
  ASSERT_TRUE(server.listen(why)) << why;
  // run blocks, so it runs on its own thread; stop and join end it after the connection is
  // released.
  std::thread serving([&] { server.run(false); });
  std::unique_ptr<ObjectConnection> c;
  ASSERT_EQ(ObjectConnection::connect(server.port(), sigvale::legacy::kProgId, c, why), S_OK) << why;
  const CallResult res = request(*c, u"/none", u"{}");
  // NoAnswer becomes hr 0x80000003 with site 0073 in the description.
  EXPECT_EQ(res.hr, 0x80000003u);
  EXPECT_EQ(res.error.description, u"0073:error in handleReq:0x80000003(00000000)");
  EXPECT_EQ(res.error.source, u"LumSigvale.LumSigvaleCtl.1");
  c.reset();
  server.stop();
  serving.join();
}

TEST(LegacyProgram, AnExecutableWithoutVersionAnswersNoVersion) {
  sigvale::test::TempProfile profile;
  ServerReaper reaper{profile};
  const std::string copy = profile.path("LumSigvale");
  // The version note section is removed from a copy, and the copy is run instead of the built
  // server.
  const auto stripped = sigvale::test::runShell("objcopy --remove-section .note.sigvale.version " +
                                                sigvale::test::shellQuote(kServer) + " " +
                                                sigvale::test::shellQuote(copy));
  ASSERT_EQ(stripped.status, 0) << stripped.output;
  quickSettings();
  const pid_t pid = fork();
  if (pid == 0) {
    execl(copy.c_str(), copy.c_str(), static_cast<char*>(nullptr));
    // _exit skips the parent's atexit handlers, gtest's among them, if exec fails.
    _exit(127);
  }
  // Waits up to 250 × 20 ms = 5 s for the run file to name this child, so the port read next
  // belongs to it.
  for (int i = 0; i < 250 && recordedPid(profile) != pid; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto port = runningPort(kClsidLumSigvaleCtl);
  ASSERT_TRUE(port);
  std::unique_ptr<ObjectConnection> c;
  std::string why;
  ASSERT_EQ(ObjectConnection::connect(*port, sigvale::legacy::kVersionIndependentProgId, c, why), S_OK) << why;
  // S_FALSE without a value (the error information of site 45 stays with the object).
  const CallResult ver = c->get(u"ver");
  EXPECT_TRUE(ver.succeeded());
  EXPECT_TRUE(std::holds_alternative<std::monostate>(ver.value));
  // The version route still answers, but with retCode 2 and a message in place of a version.
  const CallResult answer = request(*c, u"/Server/version", u"{\"outType\":0}");
  ASSERT_TRUE(answer.succeeded());
  EXPECT_EQ(std::get<std::u16string>(answer.value), u"{\"retCode\":2,\"retMsg\":\"error in readSelfVer\"}");
  c.reset();
  // The child is ended and reaped here, so the reaper only acts if the test stopped before this
  // point.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

TEST(LegacyObject, AnUnreadableVersionIsReportedWithItsSite) {
  // The description the object sets for ver, as a native caller of the object reads it.
  EXPECT_EQ(sigvale::legacy::comErrorDescription(sigvale::legacy::kSiteVersionUnread, 0x80000001, 0xAB),
            u"0045:读取版本信息时出错:0x80000001(000000ab)");
}

TEST(LegacyProgram, OnlyTheOwnerAndThePagesTheOwnerApprovedAreServed) {
  if (geteuid() != 0) GTEST_SKIP() << "switching to another account needs root (CI runs as root)";
  sigvale::test::TempProfile profile;
  ServerReaper reaper{profile};
  quickSettings();
  const std::string page = "http://127.0.0.1:8125";
  // Only this loopback origin is approved; port 8126 below is the unapproved case.
  ASSERT_TRUE(approveOrigin(page));
  const pid_t pid = fork();
  if (pid == 0) {
    // A PIN program that does not exist makes any PIN request fail at once with an empty PIN, as
    // the kelui tests show.
    setenv("SIGVALE_PIN_PROGRAM", "/nonexistent/pinentry", 1);
    execl(kServer.c_str(), kServer.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Waits up to 500 × 20 ms = 10 s for the server to record its port.
  for (int i = 0; i < 500 && !runningPort(kClsidLumSigvaleCtl); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto port = runningPort(kClsidLumSigvaleCtl);
  ASSERT_TRUE(port) << "the legacy server did not start";
  // Builds a raw HTTP/1.1 POST to the call path named by the upper-case CLSID, carrying the Origin
  // under test and a Content-Length that matches the body.
  const auto getVer = [&](const std::string& origin) {
    const std::string body = R"({"id":1,"op":"get","name":"ver"})";
    std::string r = "POST /" + kClsidLumSigvaleCtl.upper() + "/call HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(*port) +
                    "\r\nOrigin: " + origin + "\r\nContent-Type: application/json\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body;
    return r;
  };
  // The approved page gets the version. The approved origin sent from another account gets the
  // connection closed without an answer, and an unapproved loopback page gets "origin not
  // allowed".
  const struct {
    const char* who;
    std::string got;
    std::string expected;
  } rows[] = {
      {"the approved page", sigvale::test::httpExchange(*port, getVer(page)), R"({"id":1,"result":"3.6.0.2"})"},
      {"another account with the approved origin", sigvale::test::exchangeAsUser(sigvale::test::kNobody, *port, getVer(page)),
       "closed without an answer"},
      {"a loopback page nobody approved", sigvale::test::httpExchange(*port, getVer("http://127.0.0.1:8126")),
       "origin not allowed"},
  };
  // Matching a substring leaves the headers and framing out of the comparison.
  for (const auto& r : rows) EXPECT_NE(r.got.find(r.expected), std::string::npos) << r.who << ": " << r.got;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}
