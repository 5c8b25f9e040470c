// The loopback transport refuses what a hostile page or a rebinding host name could send,
// while an allowed page and a native client keep working.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/objsrv/ApprovedOrigins.h"
#include "platform/objsrv/ObjectConnection.h"
#include "platform/objsrv/SafetyPolicy.h"
#include "tests/objsrv/ObjsrvTestSupport.h"

using namespace sigvale::platform::objsrv;
using namespace sigvale::test;

namespace {

// Percent-encoded braces around the test class id; the one-shot tests append "/call" to it, while
// WebSocket upgrades use it bare.
const std::string kClassPath = "/%7B0D8E5C4A-1B2C-4D3E-8F90-A1B2C3D4E5F6%7D";
// A call with id 3 to echo; when accepted, the reply must contain {"id":3,"result":"ping"}, as the
// one-shot test checks.
const std::string kCallBody = R"({"id":3,"op":"call","name":"echo","args":["ping"]})";

// Builds the POST by hand so each test can send any Host, Origin and Content-Type exactly as
// written. Content-Length is the byte size of body. The whole raw response comes back through
// httpExchange.
std::string post(uint16_t port, const std::string& host, const std::string& origin, const std::string& contentType,
                 const std::string& body = kCallBody, const std::string& path = kClassPath + "/call") {
  std::string r = "POST " + path + " HTTP/1.1\r\nHost: " + host + "\r\n";
  // An empty origin leaves the header out, as a native client does; the tables expect such
  // requests to pass when Host is good.
  if (!origin.empty()) r += "Origin: " + origin + "\r\n";
  r += "Content-Type: " + contentType + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return httpExchange(port, r);
}

// Sends a WebSocket upgrade with a fixed sample key and returns the response headers, since the
// tests only read the status line.
std::string upgrade(uint16_t port, const std::string& host, const std::string& origin,
                    const std::string& path = kClassPath) {
  std::string r = "GET " + path + " HTTP/1.1\r\nHost: " + host +
                  "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                  "Sec-WebSocket-Version: 13\r\n";
  if (!origin.empty()) r += "Origin: " + origin + "\r\n";
  r += "\r\n";
  const int fd = connectLoopback(port, 1000);
  sendAll(fd, r);
  std::string out;
  char buf[2048];
  // Reads until the blank line that ends the headers, or until recv reports close or error. A
  // refusal that closes early still returns whatever bytes arrived.
  while (out.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = recv(fd, buf, sizeof(buf), 0);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

}  // namespace

TEST(SafetyPolicy, HostMustBeExactlyLoopbackWithThePort) {
  const struct {
    const char* host;
    bool ok;
  } rows[] = {
      {"127.0.0.1:51880", true},          {"localhost:51880", true},        {"[::1]:51880", true},
      {"evil.example:51880", false},      {"127.attacker.example:51880", false},
      {"localhost.:51880", false},        {"LOCALHOST:51880", false},       {"127.0.0.1:51881", false},
      {"127.0.0.1", false},               {"127.0.0.1:051880", false},      {"127.1:51880", false},
      {"0x7f.0.0.1:51880", false},        {"127.0.0.1.nip.io:51880", false}, {"[::1]", false},
      {"[::ffff:127.0.0.1]:51880", false}, {"127.0.0.1:51880 ", false},     {"", false},
  };
  // Streaming the host names the failing row in the test output.
  for (const auto& r : rows) EXPECT_EQ(hostAllowed(r.host, 51880), r.ok) << r.host;
}

TEST(SafetyPolicy, OnlyListedOriginsNotEveryLoopbackPage) {
  std::vector<std::string> live = {"http://127.0.0.1:8080"};
  // The callback captures live by reference, so clearing the vector later changes the policy's
  // answer; live must outlive policy.
  const OriginPolicy policy({"https://ca.example", "null", "*"}, [&live] { return live; });
  const struct {
    const char* origin;
    bool ok;
  } rows[] = {
      {"http://127.0.0.1:8080", true},     {"http://localhost", false},          {"https://[::1]:443", false},
      {"http://127.0.0.1:8081", false},    {"http://localhost:8080", false},
      {"https://ca.example", true},        {"https://ca.example:443", false},    {"http://ca.example", false},
      {"null", false},                     {"*", false},                         {"", false},
      {"http://127.0.0.1:8080/", false},   {"HTTP://127.0.0.1:8080", false},
  };
  for (const auto& r : rows) EXPECT_EQ(policy.allowed(r.origin), r.ok) << r.origin;
  live.clear();  // revoked: the next check already refuses it
  EXPECT_FALSE(policy.allowed("http://127.0.0.1:8080"));
}

TEST(SafetyPolicy, WellFormedOrigins) {
  const struct {
    const char* origin;
    bool ok;
  } rows[] = {
      {"http://127.0.0.1:8080", true},     {"http://localhost", true},           {"https://[::1]:443", true},
      {"https://ca.example", true},        {"http://a-b.example:1", true},
      {"null", false},                     {"*", false},                         {"", false},
      {"http://localhost.:8080", false},   {"http://localhost:0", false},        {"http://localhost:65536", false},
      {"http://localhost:08080", false},   {"http://localhost:8080/", false},    {"file://", false},
      {"http://user@localhost", false},    {"HTTP://localhost", false},          {"http://Ca.example", false},
      {"http://", false},                  {"https://[::1", false},              {"http://a b", false},
  };
  for (const auto& r : rows) EXPECT_EQ(isWellFormedOrigin(r.origin), r.ok) << r.origin;
}

TEST(Transport, RequestsFromForeignPagesAndRebindingHostsAreRefused) {
  RunningServer server(testSettings());
  const std::string port = std::to_string(server.port());
  const std::string good = "127.0.0.1:" + port;
  const struct {
    std::string host, origin;
    int status;
  } rows[] = {
      {"evil.example:" + port, "", 403},
      {"127.attacker.example:" + port, "", 403},
      {"localhost.:" + port, "", 403},
      {"127.0.0.1:1", "", 403},
      {good, "https://evil.example", 403},
      {good, "null", 403},
      {good, "http://localhost." , 403},
      {good, "", 200},
      {"localhost:" + port, "http://localhost:3000", 200},
      {good, "http://localhost:3001", 403},  // a loopback page is not trusted for being one
      {"[::1]:" + port, "https://ca.example", 200},
  };
  for (const auto& r : rows) {
    // A fresh connection per request, so a refused row cannot affect the next one.
    const std::string res = post(server.port(), r.host, r.origin, "application/json");
    EXPECT_EQ(httpStatus(res), r.status) << r.host << " " << r.origin;
    // CORS names exactly the allowed origin, never a wildcard nor a refused one.
    EXPECT_EQ(headerValue(res, "Access-Control-Allow-Origin"), r.status == 200 ? r.origin : "") << r.origin;
    // The same Host and Origin pair, now on the upgrade path.
    const std::string ws = upgrade(server.port(), r.host, r.origin);
    EXPECT_EQ(httpStatus(ws), r.status == 200 ? 101 : 403) << r.host << " " << r.origin;
  }
}

// An allowed page may call only with a JSON body. A charset parameter is accepted, but
// "application/jsonx" is refused with 415 even though it begins with the JSON type.
TEST(Transport, OneShotCallNeedsJsonAndAPreflightThatNamesTheOrigin) {
  RunningServer server(testSettings());
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  const std::string origin = "http://127.0.0.1:8000";

  const std::string ok = post(server.port(), host, origin, "application/json; charset=utf-8");
  ASSERT_EQ(httpStatus(ok), 200);
  EXPECT_NE(ok.find(R"({"id":3,"result":"ping"})"), std::string::npos) << ok;
  // Each successful answer also carries the private-network grant, a JSON content type and
  // nosniff.
  EXPECT_EQ(headerValue(ok, "Access-Control-Allow-Private-Network"), "true");
  EXPECT_EQ(headerValue(ok, "Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(headerValue(ok, "X-Content-Type-Options"), "nosniff");

  // The first three are the content types a browser may send cross-origin without a preflight, so
  // refusing them forces every page call through the preflight below.
  for (const char* type : {"text/plain", "application/x-www-form-urlencoded", "multipart/form-data", "application/jsonx"}) {
    EXPECT_EQ(httpStatus(post(server.port(), host, origin, type)), 415) << type;
  }

  // The preflight must answer 204 and repeat the exact origin. It must name only POST and
  // Content-Type, so a page gets no wider grant than it asked for.
  const std::string pre = httpExchange(server.port(), "OPTIONS " + kClassPath + "/call HTTP/1.1\r\nHost: " + host +
                                                      "\r\nOrigin: " + origin +
                                                      "\r\nAccess-Control-Request-Method: POST\r\n"
                                                      "Access-Control-Request-Headers: content-type\r\n\r\n");
  EXPECT_EQ(httpStatus(pre), 204);
  EXPECT_EQ(headerValue(pre, "Access-Control-Allow-Origin"), origin);
  EXPECT_EQ(headerValue(pre, "Access-Control-Allow-Methods"), "POST");
  EXPECT_EQ(headerValue(pre, "Access-Control-Allow-Headers"), "Content-Type");
  EXPECT_EQ(headerValue(pre, "Access-Control-Allow-Private-Network"), "true");

  // A foreign preflight gets 403 and no Allow-Origin header at all, so the browser never sends the
  // real request.
  const std::string foreignPre = httpExchange(server.port(), "OPTIONS " + kClassPath + "/call HTTP/1.1\r\nHost: " + host +
                                                             "\r\nOrigin: https://evil.example\r\n"
                                                             "Access-Control-Request-Method: POST\r\n\r\n");
  EXPECT_EQ(httpStatus(foreignPre), 403);
  EXPECT_EQ(headerValue(foreignPre, "Access-Control-Allow-Origin"), "");
}

// Every GET must end in 404 or 405 with a JSON body type: the site root, a script name, the class
// path, the call path, an unregistered id and a traversal path. So no file or page content is ever
// returned.
TEST(Transport, ServesNoPagesOrScriptOnlyObjects) {
  RunningServer server(testSettings());
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  for (const std::string path : {std::string("/"), std::string("/client.js"), kClassPath, kClassPath + "/call",
                                 std::string("/%7B00000000-0000-0000-0000-000000000001%7D"), std::string("/../etc/passwd")}) {
    const std::string res = httpExchange(server.port(), "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
    const int status = httpStatus(res);
    EXPECT_TRUE(status == 404 || status == 405) << path << " " << status;
    EXPECT_EQ(headerValue(res, "Content-Type"), "application/json; charset=utf-8") << path;
  }
  // The ProgID reaches the class as well as the CLSID.
  EXPECT_EQ(httpStatus(upgrade(server.port(), host, "", "/Sigvale.TestObject")), 101);
  // An unknown ProgID is refused at upgrade time, before any WebSocket is set up.
  EXPECT_EQ(httpStatus(upgrade(server.port(), host, "", "/Unknown.Object")), 404);
}

// The header test pads one line to 4096 bytes, and the body test sends over 70 KiB. The final
// normal POST shows that both refusals leave the server serving.
TEST(Transport, OversizedHeadersAndBodiesAreRefused) {
  RunningServer server(testSettings());
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  const std::string bigHeader = "GET " + kClassPath + " HTTP/1.1\r\nHost: " + host + "\r\nX-Fill: " +
                                std::string(4096, 'a') + "\r\n\r\n";
  EXPECT_EQ(httpStatus(httpExchange(server.port(), bigHeader)), 431);
  const std::string bigBody = R"({"op":"call","name":"echo","args":[")" + std::string(70 * 1024, 'b') + "\"]}";
  EXPECT_EQ(httpStatus(post(server.port(), host, "", "application/json", bigBody)), 413);
  EXPECT_EQ(httpStatus(post(server.port(), host, "", "application/json")), 200);
}

TEST(Transport, PagesGetOnlyObjectsSafeForScripting) {
  // With objectSafety 0, a request carrying an Origin (a page) is refused, while one without an
  // Origin (a native client) still gets the object.
  RunningServer server(testSettings(), false, /*objectSafety=*/0);
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  EXPECT_EQ(httpStatus(post(server.port(), host, "http://localhost:8000", "application/json")), 403);
  EXPECT_EQ(httpStatus(post(server.port(), host, "", "application/json")), 200);
}
