/*
 * Implements the call and routes commands against the core library. runCall picks the library,
 * separates --utf16 from the route and JSON text, and sends one request through the UTF-8 or
 * UTF-16 entry. A non-zero entry result is a refusal (exit 2); otherwise the answer's own retCode
 * or ret chooses between 0 and 1. runRoutes probes each route this tool knows and lists those the
 * library does not refuse as unknown.
 */
#include "cli/CallCommand.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>

#include "cli/CoreLibrary.h"
#include "cli/ResultNames.h"
#include "cli/RouteFields.h"
#include "cli/ToolPaths.h"
#include "core/gateway/ResultCodes.h"
#include "platform/text/Utf.h"

namespace sigvale::cli {

namespace {

// The handler's verdict: "retCode" (or the token edition's "ret"), 0 when absent.
uint32_t answerCode(const std::string& answer) {
  rapidjson::Document doc;
  doc.Parse(answer.c_str());
  // An answer that is not a JSON object, or whose code field is not an unsigned integer, counts as
  // a generic failure. retCode is looked up before ret.
  if (doc.HasParseError() || !doc.IsObject()) return rc::kGenericFailure;
  for (const char* key : {"retCode", "ret"}) {
    const auto it = doc.FindMember(key);
    if (it != doc.MemberEnd()) return it->value.IsUint() ? it->value.GetUint() : rc::kGenericFailure;
  }
  return rc::kOk;
}

// "--lib PATH" from the arguments (taken out of them), else the library beside the tool.
std::string libraryOption(std::vector<std::string>& args) {
  std::string libPath = defaultCoreLibraryPath();
  // Only the first --lib is taken. A trailing --lib with no path stays in the arguments.
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--lib") {
      // The loader takes absolute paths only; a path typed here is meant from the current folder.
      libPath = std::filesystem::absolute(args[i + 1]).string();
      // Removing both words keeps the path from being read later as the route or the JSON text.
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      break;
    }
  }
  return libPath;
}

void explainRefusal(uint32_t code, const std::string& route, const std::string& params) {
  std::cerr << "sigvale: request refused: " << codeWithName(code) << "\n";
  const RouteFields* known = findRoute(route);
  // Field-by-field hints appear only for a bad-parameter refusal of a route this tool knows; any
  // other code gets just its name.
  if (code == rc::kBadParam && known != nullptr) {
    for (const std::string& problem : fieldProblems(*known, params)) std::cerr << "  " << problem << "\n";
    std::cerr << "  (sigvale routes lists the fields of every route)\n";
  }
}

}  // namespace

void printCallUsage() {
  std::cout << "usage: sigvale call ROUTE [JSON] [--utf16] [--lib PATH]\n"
               "  Sends one request to the core library and prints the JSON answer.\n"
               "  JSON      the parameter object; read from standard input when absent\n"
               "  --utf16   go through the UTF-16 entry hdlReqU16 instead of hdlReqU8\n"
               "  --lib     the core library file (default: lumsigvalecore.so next to this tool)\n"
               "  exit 0: answered with retCode (token edition: ret) 0; 1: the handler failed (answer printed);\n"
               "  2: the request was refused (code on standard error); 64: usage error\n";
}

int runCall(std::vector<std::string> args) {
  const std::string libPath = libraryOption(args);
  bool utf16 = false;
  std::vector<std::string> positional;
  for (const std::string& a : args) {
    if (a == "--utf16") {
      utf16 = true;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.empty() || positional.size() > 2) {
    printCallUsage();
    return 64;
  }
  const std::string& route = positional[0];
  std::string params;
  if (positional.size() == 2) {
    params = positional[1];
  } else {
    // Without a JSON word, all of standard input up to end of file is the parameter text, trailing
    // newline included.
    params.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  }

  CoreLibrary core(libPath);
  if (!core.error().empty()) {
    std::cerr << "sigvale: " << core.error() << "\n";
    return 2;
  }
  core.init();

  std::string answer;
  uint32_t code;
  if (utf16) {
    std::u16string answer16;
    // Route and parameters go in as UTF-16 and the answer comes back as UTF-8, so both entries
    // print the same kind of text.
    code = core.requestU16(text::toU16(route), text::toU16(params), answer16);
    answer = text::toU8(answer16);
  } else {
    code = core.requestU8(route, params, answer);
  }
  // A non-zero entry result means no answer came back, so nothing goes to standard output.
  if (code != 0) {
    explainRefusal(code, route, params);
    return 2;
  }
  std::cout << answer << "\n";
  // The answer is printed before its verdict is checked, so a failed handler still shows its full
  // answer.
  const uint32_t verdict = answerCode(answer);
  if (verdict == rc::kOk) return 0;
  std::cerr << "sigvale: the request failed: " << codeWithName(verdict) << "\n";
  return 1;
}

void printRoutesUsage() {
  std::cout << "usage: sigvale routes [--lib PATH] [--json]\n"
               "  Lists the routes the core library answers, each with its request fields.\n";
}

int runRoutes(std::vector<std::string> args) {
  const std::string libPath = libraryOption(args);
  const bool json = std::find(args.begin(), args.end(), "--json") != args.end();
  CoreLibrary core(libPath);
  if (!core.error().empty()) {
    std::cerr << "sigvale: " << core.error() << "\n";
    return 2;
  }
  rapidjson::StringBuffer sb;
  rapidjson::Writer<rapidjson::StringBuffer> w(sb);
  w.StartArray();
  size_t listed = 0;
  for (const RouteFields& r : knownRoutes()) {
    // A route the edition lacks is refused as unknown; any other answer means it is there.
    std::string ignored;
    // The probe sends "{}", so a route that refuses the empty parameters still counts as present.
    if (core.requestU8(r.route, "{}", ignored) == rc::kNoRoute) continue;
    ++listed;
    if (json) {
      w.StartObject();
      w.Key("route");
      w.String(r.route);
      w.Key("fields");
      w.StartObject();
      for (const RouteField& f : r.fields) {
        w.Key(f.name);
        w.String(typeName(f.type));
      }
      w.EndObject();
      w.EndObject();
    } else {
      std::cout << r.route << "\n";
      for (const RouteField& f : r.fields) std::cout << "  " << f.name << ": " << typeName(f.type) << "\n";
    }
  }
  w.EndArray();
  // The JSON array is built in plain mode too but printed only with --json.
  if (json) std::cout << sb.GetString() << "\n";
  // An empty list is only a warning on standard error; the exit code stays 0.
  if (listed == 0) std::cerr << "sigvale: this tool knows no route of " << libPath << "\n";
  return 0;
}

}  // namespace sigvale::cli
