// Pages from origins nobody listed: the user is asked once per origin through the dialog
// program, and only "Allow" lets the page in (and keeps it in).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <vector>

#include "platform/objsrv/ApprovedOrigins.h"
#include "tests/objsrv/ObjsrvTestSupport.h"
#include "tests/support/TempProfile.h"

using namespace sigvale::platform::objsrv;
using namespace sigvale::test;

namespace {

// A pinentry that logs each question's description and answers CONFIRM with `answer`.
std::string fakeDialog(const TempProfile& profile, const std::string& answer) {
  const std::string path = profile.path("dialog.sh");
  writeFile(path, "#!/bin/sh\necho 'OK ready'\nwhile read -r cmd rest; do\n  case \"$cmd\" in\n"
                  "    SETDESC) printf '%s\\n' \"$rest\" >> '" + profile.path("questions") + "'; echo OK ;;\n"
                  "    CONFIRM) sleep 0.3; echo '" + answer + "' ;;\n"
                  "    BYE) echo OK; exit 0 ;;\n    *) echo OK ;;\n  esac\ndone\n");
  chmod(path.c_str(), 0700);
  return path;
}

int questionsAsked(const TempProfile& profile) {
  std::ifstream f(profile.path("questions"));
  return static_cast<int>(std::count(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>(), '\n'));
}

int postFrom(uint16_t port, const std::string& origin) {
  const std::string body = R"({"id":1,"op":"call","name":"echo","args":["x"]})";
  return httpStatus(httpExchange(port, "POST /" + kTestClsid.upper() + "/call HTTP/1.1\r\nHost: 127.0.0.1:" +
                                           std::to_string(port) + "\r\nOrigin: " + origin +
                                           "\r\nContent-Type: application/json\r\nContent-Length: " +
                                           std::to_string(body.size()) + "\r\n\r\n" + body));
}

}  // namespace

TEST(OriginApproval, AskedOncePerOriginAndOnlyAllowLetsThePageIn) {
  const struct {
    const char* answer;  // "" : no dialog program at all
    int status;
    int questions;
  } rows[] = {
      {"OK", 200, 1},
      {"ERR 83886194 Operation cancelled <Pinentry>", 403, 1},
      {"", 403, 0},
  };
  for (const auto& r : rows) {
    TempProfile profile;
    ServerSettings s = testSettings();
    s.liveOrigins = [] { return approvedOrigins(""); };
    s.approvalProgram = *r.answer ? fakeDialog(profile, r.answer) : "";
    RunningServer server(s);
    const std::string page = "https://new.example:8443";
    // Several requests while the question is open: one question, one answer for all.
    std::vector<std::future<int>> first;
    for (int i = 0; i < 4; ++i) first.push_back(std::async(std::launch::async, [&] { return postFrom(server.port(), page); }));
    for (auto& f : first) EXPECT_EQ(f.get(), r.status) << r.answer;
    EXPECT_EQ(postFrom(server.port(), page), r.status) << r.answer;  // not asked again
    EXPECT_EQ(questionsAsked(profile), r.questions) << r.answer;
    const auto stored = userApprovedOrigins();
    EXPECT_EQ(std::count(stored.begin(), stored.end(), page), r.status == 200 ? 1 : 0) << r.answer;
    if (r.questions > 0) {
      std::ifstream q(profile.path("questions"));
      std::string line;
      std::getline(q, line);
      EXPECT_NE(line.find("The page " + page + " asks"), std::string::npos) << line;
    }
    // Never a question for what is not an origin.
    EXPECT_EQ(postFrom(server.port(), "null"), 403);
    EXPECT_EQ(questionsAsked(profile), r.questions);
  }
}

TEST(OriginApproval, SigvaleOriginsListIsWhatTheServersRead) {
  TempProfile profile;
  EXPECT_FALSE(approveOrigin("http://Example.com"));
  EXPECT_FALSE(approveOrigin("null"));
  EXPECT_TRUE(approveOrigin("http://127.0.0.1:8080"));
  EXPECT_TRUE(approveOrigin("http://127.0.0.1:8080"));  // once on the list
  EXPECT_EQ(userApprovedOrigins(), std::vector<std::string>{"http://127.0.0.1:8080"});
  EXPECT_TRUE(revokeOrigin("http://127.0.0.1:8080"));
  EXPECT_FALSE(revokeOrigin("http://127.0.0.1:8080"));
  EXPECT_TRUE(approvedOrigins("sigvalenativeactivex").empty());
}
