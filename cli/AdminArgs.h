#pragma once
// Arguments and output of the administration commands: "--name value" options, bare "--flag"s,
// positional words; results as JSON (--json) or as plain lines.
#include <rapidjson/document.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace sigvale::cli {

struct AdminArgs {
  std::vector<std::string> words;
  std::map<std::string, std::string> options;
  std::set<std::string> flags;
  bool json = false;

  // valueOptions: the options that take a value; any other "--x" is a flag.
  static AdminArgs parse(const std::vector<std::string>& args, const std::set<std::string>& valueOptions);
  bool has(const std::string& flag) const { return flags.count(flag) != 0; }
  std::string option(const std::string& name, const std::string& fallback = "") const;
  // A decimal (or 0x hexadecimal) option; false when present but not a number.
  bool number(const std::string& name, uint32_t fallback, uint32_t& out) const;
};

// Prints the result (a JSON object) and returns 0.
int printResult(const rapidjson::Document& result, bool json);
// Prints the failure (with its code when not 0) and returns 1.
int printFailure(const std::string& message, uint32_t code, bool json);
// Prints a usage complaint and returns 64.
int usageError(const std::string& message);

bool parseNumber(const std::string& text, uint32_t& out);
std::string hex(const uint8_t* p, size_t n);
bool unhex(const std::string& text, std::vector<uint8_t>& out);

}  // namespace sigvale::cli
