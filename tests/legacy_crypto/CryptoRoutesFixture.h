#pragma once
// The legacy leaves of LegacyPkiTest installed in the current user's stores with the place of
// their keys, and a caller of the server's routes that hands back the parsed answer.
#include <rapidjson/document.h>

#include <string>

#include "tests/legacy_pki/LegacyPkiFixture.h"

namespace sigvale::test {

// Carrier types: text or file, with the encoding in the upper half.
inline constexpr uint32_t kTextUtf8 = 0x80001;
inline constexpr uint32_t kTextB64 = 0x20001;
inline constexpr uint32_t kFileRaw = 0x10002;
inline constexpr uint32_t kFileB64 = 0x20002;

// "rsa" and "sm2" in "My" with their containers; "rsa2" in "Other" with its container; "sm2b" in
// "My" without a key place.
class CryptoRoutesTest : public LegacyPkiTest {
 protected:
  static void SetUpTestSuite();

  // The route's answer; a failed dispatch is a test failure and gives an empty object.
  static rapidjson::Document call(const std::u16string& route, const std::string& params);
  // The raw answer text, for checks of the exact wording.
  static std::string callText(const std::u16string& route, const std::string& params);
  // The "result" of a successful answer (a failed one is a test failure).
  static std::string result(const rapidjson::Document& d);
  // True when the dispatch refused the parameters ("bad reqOpt or reqParams").
  static bool refused(const std::u16string& route, const std::string& params);

  static std::string certId(const std::string& leaf) { return cert(leaf).getCertId(); }
  static std::string certB64(const std::string& leaf);
  static std::string q(const std::string& s) { return "\"" + s + "\""; }  // JSON string (plain ASCII)
};

}  // namespace sigvale::test
