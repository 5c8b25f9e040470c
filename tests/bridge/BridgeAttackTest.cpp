// Attacks on the running bridge, the way a local attacker would try them: each row is the
// attack, the refusal it must meet, and the owner's approved page served before and after.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "bridge/BridgeIdentity.h"
#include "platform/objsrv/ApprovedOrigins.h"
#include "platform/objsrv/ObjectConnection.h"
#include "platform/objsrv/RunFile.h"
#include "platform/objsrv/ServerSettings.h"
#include "platform/registry/Registry.h"
#include "platform/text/Utf.h"
#include "tests/objsrv/ObjsrvTestSupport.h"
#include "tests/support/Shell.h"
#include "tests/support/TempProfile.h"

using namespace sigvale::platform;
using namespace sigvale::platform::objsrv;
using namespace sigvale::test;
using sigvale::bridge::kClsidSigvaleCls;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kBridge = std::string(SIGVALE_BUILD_DIR) + "/bin/sigvalenativeactivex";
// The approved origin from SetUp; every row must find a page from it served both before and after
// the row's attempt.
const std::string kOwnerOrigin = "http://127.0.0.1:8123";
std::string callPath() { return "/" + kClsidSigvaleCls.upper() + "/call"; }

// Escapes only the quote and the backslash, which is enough for the paths and JSON texts these
// tests embed; {"byteLen":8} becomes "{\"byteLen\":8}".
std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

// The envelope of one hdlReqU16 call.
std::string envelope(const std::string& route, const std::string& params) {
  // One call of hdlReqU16 with id 1; params is itself JSON text, sent as an escaped string
  // argument after the route.
  return R"({"id":1,"op":"call","name":"hdlReqU16","args":[)" + jsonString(route) + "," + jsonString(params) + "]}";
}

// A raw HTTP/1.1 POST; an empty origin leaves the Origin header out, as a client that is no
// browser page would, and Content-Length is the body's byte count.
std::string post(uint16_t port, const std::string& origin, const std::string& body) {
  std::string r = "POST " + callPath() + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
  if (!origin.empty()) r += "Origin: " + origin + "\r\n";
  r += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return r;
}

// The owner's approved page asks for random bytes in one shot.
bool ownerServed(uint16_t port) {
  // The search text holds a backslash because the answer carries the call's result as an escaped
  // JSON string, so success means status 200 and \"retCode\":0 inside that string.
  const std::string res = httpExchange(port, post(port, kOwnerOrigin, envelope("/rand/rand", R"({"byteLen":8})")));
  return httpStatus(res) == 200 && res.find(R"(\"retCode\":0)") != std::string::npos;
}

class BridgeAttackTest : public ::testing::Test {
 protected:
  // The layout every row works on: allowed/plain is reachable, outside/plain and the 0600
  // outside/victim lie in no listed folder, and allowed/link is a symbolic link pointing out to
  // outside/plain. The master key file is written only when the profile has none.
  void SetUp() override {
    char tmpl[] = "/tmp/sigvale-attack-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    scratch_ = tmpl;
    allowed_ = scratch_ + "/allowed";
    outside_ = scratch_ + "/outside";
    std::filesystem::create_directories(allowed_);
    std::filesystem::create_directories(outside_);
    writeFile(allowed_ + "/plain", "plain text");
    writeFile(outside_ + "/plain", "not for pages");
    writeFile(outside_ + "/victim", "owner's data");
    chmod((outside_ + "/victim").c_str(), 0600);
    symlink((outside_ + "/plain").c_str(), (allowed_ + "/link").c_str());
    masterKey_ = profile_.root() + "/crypto/master.key";
    std::filesystem::create_directories(profile_.root() + "/crypto");
    if (!std::filesystem::exists(masterKey_)) writeFile(masterKey_, std::string(32, 'k'));
    // The attacker's certificate, to have files handed out sealed to it.
    const auto made = runShell("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=attacker -days 1 -keyout " +
                               shellQuote(scratch_ + "/k.pem") + " -outform DER -out " + shellQuote(scratch_ + "/c.der") +
                               " 2>&1 && base64 -w0 " + shellQuote(scratch_ + "/c.der"));
    ASSERT_EQ(made.status, 0) << made.output;
    // base64 -w0 prints no newline, so the text after the last newline is the Base64 certificate
    // alone, past any openssl messages; with no newline at all, npos + 1 wraps to 0 and the whole
    // output is taken.
    attackerCert_ = made.output.substr(made.output.rfind('\n') + 1);

    RegKey k;
    ASSERT_EQ(k.create(HKEY_CURRENT_USER, serverSettingsKey("sigvalenativeactivex")), ERROR_SUCCESS);
    // Port 0 lets the bridge take any free port, which SetUp reads back through runningPort;
    // HeaderTimeoutMs is set to 2000 for the server under test.
    k.setDword(u"Port", 0);
    k.setDword(u"HeaderTimeoutMs", 2000);
    RegKey files;
    ASSERT_EQ(files.create(HKEY_CURRENT_USER, u"Software\\Sigvale\\FileAccess"), ERROR_SUCCESS);
    // The profile root too: even listed, it stays out of reach.
    files.setMultiString(u"AllowedFolders", {sigvale::text::toU16(allowed_), sigvale::text::toU16(profile_.root())});
    ASSERT_TRUE(approveOrigin(kOwnerOrigin));

    // The child execs the bridge with the pin program pointed at a path that does not exist;
    // _exit(127) keeps a child whose exec failed from running test code.
    pid_ = fork();
    if (pid_ == 0) {
      setenv("SIGVALE_PIN_PROGRAM", "/nonexistent/pinentry", 1);  // nobody to ask: unknown pages are refused
      execl(kBridge.c_str(), kBridge.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 500 && !runningPort(kClsidSigvaleCls); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto port = runningPort(kClsidSigvaleCls);
    ASSERT_TRUE(port) << "the bridge did not start";
    port_ = *port;
  }

  void TearDown() override {
    if (pid_ > 0 && kill(pid_, 0) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove_all(scratch_);
  }

  // One request through a native client (no page): the answer text, or the error description.
  std::string call(const std::string& route, const std::string& params) {
    std::unique_ptr<ObjectConnection> c;
    std::string why;
    // A new connection per call, with no origin, so each row starts fresh; the returned text is
    // matched with find whether it is an answer or an error description.
    if (ObjectConnection::connect(port_, kClsidSigvaleCls.upper(), c, why) != S_OK) return "connect: " + why;
    const CallResult r = c->call(u"hdlReqU16", {Variant{sigvale::text::toU16(route)}, Variant{sigvale::text::toU16(params)}});
    return sigvale::text::toU8(r.succeeded() ? std::get<std::u16string>(r.value) : r.error.description);
  }

  std::string symm(const std::string& src, const std::string& dst) {
    return call("/symm/symm", R"({"srcPath":)" + jsonString(src) + R"(,"dstPath":)" + jsonString(dst) +
                                  R"(,"key":"AAECAwQFBgcICQoLDA0ODw==","iv":"AAECAwQFBgcICQoLDA0ODw==","alg":65,"isEnc":true})");
  }

  std::string envelopeFile(const std::string& in, const std::string& out) {
    // Seals the input to the certificate made in SetUp. An empty out selects outType 131073, and a
    // file path selects 131074 with out as outParam; the rows that read forbidden inputs expect
    // retCode 3 either way.
    const bool toFile = !out.empty();
    return call("/enc/encPkcs7", R"({"b64cert":")" + attackerCert_ + R"(","symmAlg":69,"inType":65538,"inParam":)" +
                                     jsonString(in) + R"(,"outType":)" + (toFile ? "131074" : "131073") +
                                     R"(,"outParam":)" + jsonString(out) + "}");
  }

  TempProfile profile_;
  std::string scratch_, allowed_, outside_, masterKey_, attackerCert_;
  pid_t pid_ = -1;
  uint16_t port_ = 0;
};

// Cuts out the number after the first "retCode": up to the next ',' or '}', e.g.
// {"retCode":3,"x":1} gives "retCode 3"; the 10 skipped characters are "retCode": with both quotes
// and the colon. With no retCode the whole answer comes back, so a failure shows its text.
std::string retCodeOf(const std::string& answer) {
  const auto at = answer.find("\"retCode\":");
  if (at == std::string::npos) return answer;
  return "retCode " + answer.substr(at + 10, answer.find_first_of(",}", at) - at - 10);
}

TEST_F(BridgeAttackTest, EveryAttackIsRefusedWhileTheOwnersPageIsServed) {
  if (geteuid() != 0) GTEST_SKIP() << "switching to another account needs root (CI runs as root)";
  // One million '[' with nothing closing them, sent once as a whole message and once as request
  // parameters.
  const std::string nested(1000000, '[');
  const struct {
    const char* attack;
    std::function<std::string()> run;
    std::string refusal;  // found in what the attack got
  } rows[] = {
      {"another user calls signRaw",
       [&] { return exchangeAsUser(kNobody, port_, post(port_, "", envelope("/win/sign/signRaw", "{}"))); },
       "closed without an answer"},
      {"another user with the owner's approved origin",
       [&] { return exchangeAsUser(kNobody, port_, post(port_, kOwnerOrigin, envelope("/rand/rand", R"({"byteLen":8})"))); },
       "closed without an answer"},
      {"unapproved origin (a loopback page)",
       [&] { return httpExchange(port_, post(port_, "http://127.0.0.1:9999", envelope("/rand/rand", R"({"byteLen":8})"))); },
       "origin not allowed"},
      {"revoked origin, on its open connection and on a new one",
       [&] {
         // Approves a second page and is served once on a WebSocket, then revokes the page and
         // sends the same frame on the still-open socket and as a new POST. The refusal checks the
         // "served, " prefix and the start of the error answer on the old socket; the new POST's
         // status appears only in a failure message.
         const std::string page = "http://localhost:8124";
         approveOrigin(page);
         const int ws = openRawSocket(port_, "/" + kClsidSigvaleCls.upper(), page);
         if (ws < 0) return std::string("the approved page could not connect");
         const std::string msg = envelope("/rand/rand", R"({"byteLen":8})");
         sendAll(ws, frame(0x81, msg));
         const std::string before = readFramePayload(ws);
         revokeOrigin(page);
         sendAll(ws, frame(0x81, msg));
         const std::string after = readFramePayload(ws);
         close(ws);
         const std::string fresh = httpExchange(port_, post(port_, page, msg));
         return (before.find(R"(\"retCode\":0)") != std::string::npos ? "served, " : "NOT served first, ") + after +
                " / " + std::to_string(httpStatus(fresh));
       },
       "served, {\"id\":1,\"error\":{\"hresult\":2147942405"},
      {"file outside the allowed folders", [&] { return retCodeOf(symm(outside_ + "/plain", allowed_ + "/o1")); }, "retCode 16842755"},
      {"symbolic link out of an allowed folder", [&] { return retCodeOf(symm(allowed_ + "/link", allowed_ + "/o2")); },
       "retCode 16842755"},
      {"\"..\" out of an allowed folder", [&] { return retCodeOf(symm(allowed_ + "/../outside/plain", allowed_ + "/o3")); },
       "retCode 16842755"},
      {"/dev/zero as the source of the file cipher", [&] { return retCodeOf(symm("/dev/zero", allowed_ + "/o4")); },
       "retCode 16842755"},
      {"/proc/self/environ sealed to the attacker", [&] { return retCodeOf(envelopeFile("/proc/self/environ", "")); },
       "retCode 3"},
      {"the profile's master key sealed to the attacker", [&] { return retCodeOf(envelopeFile(masterKey_, "")); },
       "retCode 3"},
      {"output carrier overwriting the owner's 0600 file",
       [&] {
         const std::string code = retCodeOf(envelopeFile(allowed_ + "/plain", outside_ + "/victim"));
         return code + " " + readFile(outside_ + "/victim");
       },
       "retCode 3 owner's data"},
      {"a 1,000,000-level envelope",
       [&] {
         const int ws = openRawSocket(port_, "/" + kClsidSigvaleCls.upper());
         sendAll(ws, frame(0x81, nested));
         std::string got = readFramePayload(ws);
         close(ws);
         return got;
       },
       "the message is not a JSON object"},
      {"a 1,000,000-level request parameter", [&] { return call("/rand/rand", nested); }, "0x21010001"},
      {"a slow-header flood of 500 connections",
       [&] {
         // Each connection sends only the start of a request header and stays open; a failed
         // connect pushes -1 too. The owner's request is made while all of them are still held.
         std::vector<int> flood;
         for (int i = 0; i < 500; ++i) {
           const int fd = connectLoopback(port_, 1000);
           if (fd >= 0) sendAll(fd, "POST " + callPath() + " HTTP/1.1\r\nHost: 127.0.0.1:");
           flood.push_back(fd);
         }
         const bool during = ownerServed(port_);
         for (int fd : flood) close(fd);
         return std::string(during ? "owner served during the flood" : "owner locked out");
       },
       "owner served during the flood"},
  };
  // The allowed paths work, so the refusals above are the policy's and not a broken file layer.
  ASSERT_EQ(retCodeOf(symm(allowed_ + "/plain", allowed_ + "/plain.enc")), "retCode 0");
  ASSERT_EQ(retCodeOf(envelopeFile(allowed_ + "/plain", allowed_ + "/plain.p7")), "retCode 0");
  // For each row, the owner is served first (an ASSERT, so a broken server stops the loop), the
  // attempt runs, its text must contain the row's refusal, and the owner must be served again.
  for (const auto& r : rows) {
    ASSERT_TRUE(ownerServed(port_)) << "before: " << r.attack;
    const std::string got = r.run();
    EXPECT_NE(got.find(r.refusal), std::string::npos) << r.attack << ": " << got.substr(0, 400);
    EXPECT_TRUE(ownerServed(port_)) << "after: " << r.attack;
  }
}

TEST_F(BridgeAttackTest, ACallStillRunningDoesNotHoldOffOthersOrAStop) {
  // A large (sparse) file the file cipher takes many seconds over.
  const std::string big = allowed_ + "/big";
  { std::ofstream(big).close(); }
  // Resizing the empty file makes a 1 GiB sparse file that takes little disk space.
  std::filesystem::resize_file(big, 1u << 30);
  std::atomic<bool> callEnded{false};
  std::thread longCall([&] {
    symm(big, allowed_ + "/big.enc");
    callEnded = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  // Handshakes and refusals go on meanwhile.
  const auto t0 = Clock::now();
  // A refused origin still gets its 403, and the owner's WebSocket handshake still succeeds, both
  // within 2 s while the cipher runs.
  EXPECT_EQ(httpStatus(httpExchange(port_, post(port_, "http://127.0.0.1:9999", "{}"))), 403);
  const int ws = openRawSocket(port_, "/" + kClsidSigvaleCls.upper(), kOwnerOrigin);
  EXPECT_GE(ws, 0);
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(2));

  // If the call had already ended, the stop below would not be measured with work in flight.
  ASSERT_FALSE(callEnded) << "the call was expected to run longer";
  const auto stopAt = Clock::now();
  kill(pid_, SIGTERM);
  int status = 0;
  pid_t ended = 0;
  // Polls without blocking for at most 5 s; the bridge must have exited within 1 s, with status 0,
  // and cleared its run record.
  while ((ended = waitpid(pid_, &status, WNOHANG)) == 0 && Clock::now() - stopAt < std::chrono::seconds(5)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopAt).count();
  EXPECT_EQ(ended, pid_);
  EXPECT_LT(took, 1000) << "SIGTERM took " << took << " ms";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(runningPort(kClsidSigvaleCls));
  if (ws >= 0) close(ws);
  longCall.join();
}

}  // namespace
