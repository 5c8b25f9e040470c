// Feeds arbitrary request texts to the sixteen routes of the token edition through the gateway:
// the first byte picks the route, the rest is the request text. The profile root is a fresh
// folder without the token provider, so no token and no PIN dialog is reached; file paths in a
// request that parses are pointed into a scratch folder, so the file routes cannot touch files
// elsewhere.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/gateway/Gateway.h"
#include "core/gateway/RouteTable.h"
#include "core/gateway/SmOids.h"

namespace {

const std::string& scratch() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/fuzz-token-routes-XXXXXX";
    const std::string d = mkdtemp(tmpl);
    setenv("SIGVALE_HOME", d.c_str(), 1);
    return d;
  }();
  return dir;
}

// The path members of the routes that take paths, each replaced by a file in the scratch folder.
std::string confinePaths(const std::string& route, const std::string& text) {
  rapidjson::Document doc;
  doc.Parse(text.c_str(), text.size());
  if (doc.HasParseError() || !doc.IsObject()) return text;
  const bool fileRoute = route == "/dirirude/signfile" || route == "/dirirude/verifyfilesign";
  for (auto& m : doc.GetObject()) {
    const std::string name = m.name.GetString();
    if (!m.value.IsString()) continue;
    if (name == "plainpath" || name == "encpath" || (fileRoute && name == "plain")) {
      const std::string path = scratch() + "/" + name;
      m.value.SetString(path.c_str(), static_cast<rapidjson::SizeType>(path.size()), doc.GetAllocator());
    }
  }
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> w(out);
  doc.Accept(w);
  return out.GetString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sigvale;
  static const bool ready = (scratch(), addSmOids(), true);
  (void)ready;
  if (size == 0) return 0;
  const RouteTable table = editionRoutes();
  const std::string route(table.routes[data[0] % table.count].name.begin(),
                          table.routes[data[0] % table.count].name.end());
  const std::string text = confinePaths(route, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  HdlBuf req{const_cast<char*>(text.c_str()), static_cast<uint32_t>(text.size())};
  HdlBuf resp{nullptr, 0};
  const uint32_t code = handleRequestU8(table, route.c_str(), &req, &resp, [](uint32_t n) { return std::malloc(n); });
  if (code == 0) {
    // Every token answer is an object that ends with "ret".
    const std::string answer(static_cast<const char*>(resp.p), resp.l);
    if (answer.find("\"ret\":") == std::string::npos || answer.back() != '}') std::abort();
  }
  std::free(resp.p);
  return 0;
}
