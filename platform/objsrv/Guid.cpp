/*
 * Parses GUID text into 32 lower-case hex digits and formats them back in the braced 8-4-4-4-12
 * form, in either letter case.
 */
#include "platform/objsrv/Guid.h"

#include <cctype>
#include <cstdlib>

namespace sigvale::platform::objsrv {

std::optional<Guid> Guid::parse(std::string_view text) {
  if (text.size() == 38) {
    if (text.front() != '{' || text.back() != '}') return std::nullopt;
    // A 38-character input must be braced; stripping the braces leaves the 36-character form
    // checked below.
    text = text.substr(1, 36);
  }
  if (text.size() != 36) return std::nullopt;
  Guid g;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Indices 8, 13, 18 and 23 of the 36-character text must be dashes, and every other character
    // a hex digit.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return std::nullopt;
      continue;
    }
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    g.digits_.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return g;
}

static std::string format(const std::string& d, bool upper) {
  std::string out = "{";
  for (size_t i = 0; i < d.size(); ++i) {
    // Digit indices 8, 12, 16 and 20 are where the text's dashes at 8, 13, 18 and 23 fall once the
    // dashes are removed.
    if (i == 8 || i == 12 || i == 16 || i == 20) out.push_back('-');
    out.push_back(upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(d[i]))) : d[i]);
  }
  out.push_back('}');
  return out;
}

std::string Guid::upper() const { return format(digits_, true); }
std::string Guid::lower() const { return format(digits_, false); }

Guid guidOf(std::string_view literal) {
  auto g = Guid::parse(literal);
  if (!g) std::abort();
  return *g;
}

}  // namespace sigvale::platform::objsrv
