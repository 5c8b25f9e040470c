#pragma once
// The key=value configuration files next to the library ("#" starts a comment; spaces and tabs
// around keys and values are trimmed; the later line wins).
#include <map>
#include <string>
#include <string_view>

namespace sigvale {

using ConfigMap = std::map<std::string, std::string>;

ConfigMap parseConfig(std::string_view text);
// Empty map when the file does not exist or cannot be read.
ConfigMap readConfigFile(const std::u16string& path);

}  // namespace sigvale
