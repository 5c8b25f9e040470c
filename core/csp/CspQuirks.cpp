#include "core/csp/CspQuirks.h"

#include <iterator>

namespace sigvale {

namespace {

enum class Match { Exact, Prefix, Contains };

enum Quirk : unsigned {
  kNoCertInKey = 1u << 0,   // no certificate stored in the key container
  kNoGmMode = 1u << 1,      // no envelope-form key import
  kSm2SignCheck = 1u << 2,  // SM2 signatures verified and retried
  kNoEnvelope = 1u << 3,    // envelope import refused with a failure
};

struct QuirkRow {
  const char16_t* name;
  Match match;
  unsigned quirks;
};

// All comparisons are exact and case-sensitive. "Microsoft " keeps its trailing space: a name
// such as "MicrosoftX" is not one of them for the first two rules.
constexpr QuirkRow kQuirks[] = {
    {u"Microsoft ", Match::Prefix, kNoCertInKey | kNoGmMode},
    {u"Microsoft", Match::Contains, kNoEnvelope},
    {u"Tessaline Cryptographic Service Provider v1.0.0", Match::Exact, kNoCertInKey | kSm2SignCheck},
    {u"Tessaline Cryptographic Provider(0301) v1.0", Match::Exact, kNoGmMode},
    {u"Brannock CSP for TWCX V5.0", Match::Exact, kNoGmMode},
};

bool matches(const QuirkRow& row, const std::u16string& name) {
  const std::u16string_view pattern(row.name);
  switch (row.match) {
    case Match::Exact:
      return name == pattern;
    case Match::Prefix:
      return name.compare(0, pattern.size(), pattern) == 0;
    case Match::Contains:
      return name.find(pattern) != std::u16string::npos;
  }
  return false;
}

bool has(const std::u16string& name, unsigned quirk) {
  for (const QuirkRow& row : kQuirks) {
    if ((row.quirks & quirk) != 0 && matches(row, name)) return true;
  }
  return false;
}

}  // namespace

bool provNotImplSaveCertToKey(const std::u16string& provName) { return has(provName, kNoCertInKey); }
bool provNotImplGmMode(const std::u16string& provName) { return has(provName, kNoGmMode); }
bool provNeedsSm2SignCheck(const std::u16string& provName) { return has(provName, kSm2SignCheck); }
bool provRefusesEnvelope(const std::u16string& provName) { return has(provName, kNoEnvelope); }

}  // namespace sigvale
