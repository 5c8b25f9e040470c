/*
 * Parses administration command lines into words, valued options and flags, and prints results
 * either as one compact JSON line or as indented plain text. printText walks a result recursively:
 * nested objects and arrays get a heading and a deeper indent, while each record in an array
 * collapses to one line. printFailure mirrors printResult for errors, adding the code's name when
 * resultName knows it. Number parsing and hex conversion helpers are shared here too.
 */
#include "cli/AdminArgs.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <iostream>

#include "cli/ResultNames.h"

namespace sigvale::cli {

namespace {

void printText(const rapidjson::Value& v, const std::string& indent);

// Booleans print as yes/no and null as an empty text. Anything that is neither a string nor an
// integer, such as a double or an object nested inside an array record, prints as '?'.
std::string scalarText(const rapidjson::Value& v) {
  if (v.IsString()) return std::string(v.GetString(), v.GetStringLength());
  if (v.IsBool()) return v.GetBool() ? "yes" : "no";
  if (v.IsUint64()) return std::to_string(v.GetUint64());
  if (v.IsInt64()) return std::to_string(v.GetInt64());
  if (v.IsNull()) return "";
  return "?";
}

void printText(const rapidjson::Value& v, const std::string& indent) {
  if (v.IsObject()) {
    for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
      if (it->value.IsObject() || it->value.IsArray()) {
        std::cout << indent << it->name.GetString() << ":\n";
        printText(it->value, indent + "  ");
      } else {
        std::cout << indent << it->name.GetString() << ": " << scalarText(it->value) << "\n";
      }
    }
  } else if (v.IsArray()) {
    for (const auto& item : v.GetArray()) {
      if (item.IsObject()) {
        // One line per record: "key=value  key=value".
        std::string line;
        for (auto it = item.MemberBegin(); it != item.MemberEnd(); ++it) {
          if (!line.empty()) line += "  ";
          line += std::string(it->name.GetString()) + "=" + scalarText(it->value);
        }
        std::cout << indent << line << "\n";
      } else {
        std::cout << indent << scalarText(item) << "\n";
      }
    }
  }
}

}  // namespace

AdminArgs AdminArgs::parse(const std::vector<std::string>& args, const std::set<std::string>& valueOptions) {
  AdminArgs out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--json") {
      out.json = true;
    } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      const std::string name = a.substr(2);
      // A value option takes the next argument whatever it is. As the last argument it becomes a
      // flag instead: "--type 24" sets options["type"] to "24", while a trailing "--type" adds the
      // flag "type". A bare "--" is too short and lands among the words.
      if (valueOptions.count(name) && i + 1 < args.size()) {
        out.options[name] = args[++i];
      } else {
        out.flags.insert(name);
      }
    } else {
      out.words.push_back(a);
    }
  }
  return out;
}

std::string AdminArgs::option(const std::string& name, const std::string& fallback) const {
  const auto it = options.find(name);
  return it == options.end() ? fallback : it->second;
}

// Base 0 lets strtoull read decimal, 0x hexadecimal and leading-zero octal, so "010" is 8. The
// whole text must be consumed, and values above 0xFFFFFFFF or starting with '-' are refused.
bool parseNumber(const std::string& text, uint32_t& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (*end != '\0' || errno != 0 || v > 0xFFFFFFFFull || text[0] == '-') return false;
  out = static_cast<uint32_t>(v);
  return true;
}

// An absent option is not an error: out gets the fallback and the call succeeds. Only a present
// but unparsable value returns false.
bool AdminArgs::number(const std::string& name, uint32_t fallback, uint32_t& out) const {
  const auto it = options.find(name);
  if (it == options.end()) {
    out = fallback;
    return true;
  }
  return parseNumber(it->second, out);
}

// Returns 0 in both modes.
int printResult(const rapidjson::Document& result, bool json) {
  if (json) {
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    result.Accept(w);
    std::cout << sb.GetString() << "\n";
  } else {
    printText(result, "");
  }
  return 0;
}

int printFailure(const std::string& message, uint32_t code, bool json) {
  char codeText[16];
  std::snprintf(codeText, sizeof codeText, "0x%08X", code);
  if (json) {
    rapidjson::Document d(rapidjson::kObjectType);
    auto& a = d.GetAllocator();
    d.AddMember("error", rapidjson::Value(message.c_str(), a), a);
    d.AddMember("code", rapidjson::Value(codeText, a), a);
    if (const char* name = resultName(code)) d.AddMember("codeName", rapidjson::Value(name, a), a);
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    d.Accept(w);
    std::cout << sb.GetString() << "\n";
  } else {
    std::cerr << "sigvale: " << message;
    // Code 0 still appears in the JSON form but is left out of the plain message.
    if (code != 0) std::cerr << ": " << codeWithName(code);
    std::cerr << "\n";
  }
  return 1;
}

int usageError(const std::string& message) {
  std::cerr << "sigvale: " << message << " (see sigvale --help)\n";
  // 64 is the conventional usage-error exit status (EX_USAGE from sysexits).
  return 64;
}

std::string hex(const uint8_t* p, size_t n) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    // Each byte becomes two uppercase digits, high nibble first: 0x3C gives "3C".
    s.push_back(kHex[p[i] >> 4]);
    s.push_back(kHex[p[i] & 15]);
  }
  return s;
}

bool unhex(const std::string& text, std::vector<uint8_t>& out) {
  out.clear();
  // out is cleared first. On an odd length or a non-hex pair it holds only the bytes read before
  // the failure.
  if (text.size() % 2) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    if (!std::isxdigit(static_cast<unsigned char>(text[i])) || !std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
      return false;
    }
    unsigned v = 0;
    std::sscanf(text.substr(i, 2).c_str(), "%2x", &v);
    out.push_back(static_cast<uint8_t>(v));
  }
  return true;
}

}  // namespace sigvale::cli
