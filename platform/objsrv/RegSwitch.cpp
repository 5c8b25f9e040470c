#include "platform/objsrv/RegSwitch.h"

#include <cctype>
#include <string_view>
#include <utility>

namespace sigvale::platform::objsrv {

static bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

RegSwitch parseRegSwitch(const std::vector<std::string>& args) {
  static const std::pair<std::string_view, RegSwitch> kWords[] = {
      {"UnregServer", RegSwitch::UnregServer},
      {"RegServer", RegSwitch::RegServer},
      {"UnregServerPerUser", RegSwitch::UnregServerPerUser},
      {"RegServerPerUser", RegSwitch::RegServerPerUser},
  };
  for (const auto& arg : args) {
    if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) continue;
    const std::string_view word = std::string_view(arg).substr(1);
    for (const auto& [name, sw] : kWords) {
      if (equalsNoCase(word, name)) return sw;
    }
  }
  return RegSwitch::Serve;
}

}  // namespace sigvale::platform::objsrv
