/*
 * Picks the registration action from the command-line arguments, checking them in order and
 * returning at the first word that matches.
 */
#include "platform/objsrv/RegSwitch.h"

#include "platform/objsrv/AsciiCase.h"

#include <string_view>
#include <utility>

namespace sigvale::platform::objsrv {

RegSwitch parseRegSwitch(const std::vector<std::string>& args) {
  static const std::pair<std::string_view, RegSwitch> kWords[] = {
      {"UnregServer", RegSwitch::UnregServer},
      {"RegServer", RegSwitch::RegServer},
      {"UnregServerPerUser", RegSwitch::UnregServerPerUser},
      {"RegServerPerUser", RegSwitch::RegServerPerUser},
  };
  for (const auto& arg : args) {
    // Arguments shorter than two characters are skipped, so a bare "-" or "/" never matches.
    // "/regserver" gives RegServer, while "-RegServerX" matches nothing.
    if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) continue;
    const std::string_view word = std::string_view(arg).substr(1);
    for (const auto& [name, sw] : kWords) {
      if (equalsIgnoringAsciiCase(word, name)) return sw;
    }
  }
  return RegSwitch::Serve;
}

}  // namespace sigvale::platform::objsrv
