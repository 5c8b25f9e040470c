#include "cli/CallCommand.h"

#include <rapidjson/document.h>

#include <cstdio>
#include <iostream>
#include <iterator>

#include "cli/CoreLibrary.h"
#include "cli/ToolPaths.h"
#include "core/gateway/ResultCodes.h"
#include "platform/text/Utf.h"

namespace sigvale::cli {

namespace {

const char* gatewayMeaning(uint32_t code) {
  switch (code) {
    case rc::kBadJson: return "the parameter text is not valid JSON";
    case rc::kBadParam: return "a request field is missing, of the wrong JSON type, or not decodable";
    case rc::kNoRoute: return "no handler exists for the route name";
    case rc::kAnswerAllocFailed: return "no memory for the answer";
    default: return "request refused by the core library";
  }
}

// The handler's verdict: "retCode" (or the token edition's "ret"), 0 when absent.
bool answerSucceeded(const std::string& answer) {
  rapidjson::Document doc;
  doc.Parse(answer.c_str());
  if (doc.HasParseError() || !doc.IsObject()) return false;
  for (const char* key : {"retCode", "ret"}) {
    const auto it = doc.FindMember(key);
    if (it != doc.MemberEnd()) return it->value.IsUint() && it->value.GetUint() == 0;
  }
  return true;
}

}  // namespace

void printCallUsage() {
  std::cout << "usage: sigvale call ROUTE [JSON] [--utf16] [--lib PATH]\n"
               "  Sends one request to the core library and prints the JSON answer.\n"
               "  JSON      the parameter object; read from standard input when absent\n"
               "  --utf16   go through the UTF-16 entry hdlReqU16 instead of hdlReqU8\n"
               "  --lib     the core library file (default: lumsigvalecore.so next to this tool)\n"
               "  exit 0: answered with retCode 0; 1: the handler failed (answer printed);\n"
               "  2: the request was refused (code on standard error); 64: usage error\n";
}

int runCall(const std::vector<std::string>& args) {
  std::string libPath = defaultCoreLibraryPath();
  bool utf16 = false;
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--utf16") {
      utf16 = true;
    } else if (args[i] == "--lib" && i + 1 < args.size()) {
      libPath = args[++i];
    } else {
      positional.push_back(args[i]);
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
    code = core.requestU16(text::toU16(route), text::toU16(params), answer16);
    answer = text::toU8(answer16);
  } else {
    code = core.requestU8(route, params, answer);
  }
  if (code != 0) {
    std::fprintf(stderr, "0x%08X %s\n", code, gatewayMeaning(code));
    return 2;
  }
  std::cout << answer << "\n";
  return answerSucceeded(answer) ? 0 : 1;
}

}  // namespace sigvale::cli
