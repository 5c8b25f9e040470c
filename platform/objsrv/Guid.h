#pragma once
// Class, interface and library identifiers in their registry text form.
#include <optional>
#include <string>
#include <string_view>

namespace sigvale::platform::objsrv {

// A GUID kept as its 32 hexadecimal digits; compared without regard to letter case.
class Guid {
 public:
  // Accepts "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" or the same without braces, any case.
  // Nothing else: no extra characters, no missing dashes.
  static std::optional<Guid> parse(std::string_view text);

  // "{C453F411-C676-44B6-AD8C-18688BC5ECFC}" (StringFromGUID2 form).
  std::string upper() const;
  // "{c453f411-c676-44b6-ad8c-18688bc5ecfc}" (the form registry scripts write).
  std::string lower() const;

  bool operator==(const Guid& o) const { return digits_ == o.digits_; }
  bool operator!=(const Guid& o) const { return digits_ != o.digits_; }
  bool operator<(const Guid& o) const { return digits_ < o.digits_; }

 private:
  Guid() = default;  // only parse() makes one: a Guid always holds 32 digits
  std::string digits_;  // 32 lower-case hex digits
};

// For identifiers written in code: aborts on a malformed literal.
Guid guidOf(std::string_view literal);

}  // namespace sigvale::platform::objsrv
