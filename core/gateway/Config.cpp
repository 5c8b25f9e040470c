/*
 * Parses key=value configuration text into a sorted map and reads that text from a file.
 * readConfigFile loads the whole file through the platform layer and hands it to parseConfig, so
 * an unreadable file gives the same empty map as an empty one.
 */
#include "core/gateway/Config.h"

#include "platform/file/File.h"

namespace sigvale {

namespace {

std::string_view trim(std::string_view s) {
  const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

ConfigMap parseConfig(std::string_view text) {
  ConfigMap map;
  while (!text.empty()) {
    const auto eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (const auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    const auto eq = line.find('=');
    // Lines without an '=' are skipped, whether blank, comment-only or malformed.
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, eq));
    if (key.empty()) continue;
    // A repeated key overwrites the earlier one: "a=1" then "a = 2" leaves "2".
    map[std::string(key)] = std::string(trim(line.substr(eq + 1)));
  }
  return map;
}

ConfigMap readConfigFile(const std::u16string& path) {
  std::string text;
  if (!platform::readFileText(path, text)) return {};
  return parseConfig(text);
}

}  // namespace sigvale
