// libFuzzer target: the legacy server's request dispatch (route choice, UTF-16 parameter text,
// JSON readers, answers) and the text-carrier conversions. Built with clang only.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "legacy/dispatch/HandleReq.h"
#include "legacy/handlers/RouteTable.h"
#include "legacy/util/DataCarrier.h"

// Routes that keep settings or show a file dialog get a scratch profile and a chooser that
// always cancels, so that a run changes nothing of the user's and never waits for a window.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static char home[] = "/tmp/sigvale-fuzz-XXXXXX";
  if (mkdtemp(home) != nullptr) setenv("SIGVALE_HOME", home, 1);
  setenv("SIGVALE_FILE_CHOOSER", "/bin/false", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sigvale::legacy;
  if (size < 1) return 0;
  const RouteTable& routes = serverRoutes();
  // First byte: a route of the table, or (past its end) a route made of the input itself.
  const size_t pick = data[0];
  std::u16string params;
  for (size_t i = 1; i + 1 < size; i += 2) params.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  const std::u16string_view route =
      pick < routes.count ? routes.routes[pick].name : std::u16string_view(params).substr(0, pick % 32);
  const ReqOutcome out = handleReq(route, params);
  if (out.status == ReqStatus::Answered && (out.answer.empty() || out.answer.front() != u'{')) __builtin_trap();

  // The same text through the data carriers (text carrier only: no files are touched).
  const uint32_t type = (static_cast<uint32_t>(pick) << 16) | kCarrierText;
  BinData bytes;
  if (parseIn(type, params, bytes) == 0) {
    std::u16string shown;
    const uint32_t c = parseOut(type, shown, bytes);
    if (c == 0 && (pick == kEncodingRaw) && shown != params) __builtin_trap();  // raw round-trips
  }
  return 0;
}
