// Registry scripts: what applying writes and what taking back leaves of keys others use too.
#include <gtest/gtest.h>

#include "platform/objsrv/RegistryScript.h"
#include "platform/text/Utf.h"
#include "tests/support/TempProfile.h"

using namespace sigvale::platform;
using namespace sigvale::platform::objsrv;
using Removal = ScriptKey::Removal;

namespace {

// Reads only under HKEY_CURRENT_USER, with the same sentinels for a missing key or value.
std::u16string value(const std::u16string& path, const std::u16string& name = u"") {
  RegKey k;
  std::u16string v;
  if (k.open(HKEY_CURRENT_USER, path) != ERROR_SUCCESS) return u"<no key>";
  if (k.getString(name, v) != ERROR_SUCCESS) return u"<no value>";
  return v;
}

}  // namespace

// Three removal modes: NoRemove keeps Shared but removes its child, Normal keeps Named while
// another value remains, and ForceRemove deletes Owned with any stale subkey, both on apply and on
// removal.
TEST(RegistryScript, ApplyAndTakeBack) {
  sigvale::test::TempProfile profile;
  RegistryScript script;
  // %ID% expands from the script's own variables and %MODULE% from the module variables passed to
  // apply and remove.
  script.variables = {{u"ID", u"{1}"}};
  script.keys = {
      {u"Shared", Removal::NoRemove, std::nullopt, {}, {{u"Mine", Removal::Normal, std::u16string(u"%ID% at %MODULE%")}}},
      {u"Named", Removal::Normal, std::u16string(u"desc"), {{u"V", u"100%%"}}, {}},
      {u"Owned", Removal::ForceRemove, std::nullopt, {}, {{u"Sub", Removal::Normal, std::u16string(u"x")}}},
  };
  const ScriptVariables module{{u"MODULE", u"/bin/srv"}};
  RegKey root;
  ASSERT_EQ(root.create(HKEY_CURRENT_USER, u"Software\\Classes"), ERROR_SUCCESS);
  // What others keep there: a value in a key the script also writes, a stale key in one it owns.
  {
    RegKey k;
    ASSERT_EQ(k.create(root.get(), u"Named"), ERROR_SUCCESS);
    k.setString(u"Other", u"keep");
    ASSERT_EQ(k.create(root.get(), u"Owned\\Stale"), ERROR_SUCCESS);
  }
  ASSERT_EQ(applyRegistryScript(root.get(), script, module), ERROR_SUCCESS);
  EXPECT_EQ(value(u"Software\\Classes\\Shared\\Mine"), u"{1} at /bin/srv");
  EXPECT_EQ(value(u"Software\\Classes\\Named"), u"desc");
  // "100%%" is written as "100%", so a doubled percent sign is an escape.
  EXPECT_EQ(value(u"Software\\Classes\\Named", u"V"), u"100%");
  EXPECT_EQ(value(u"Software\\Classes\\Owned\\Stale"), u"<no key>");
  EXPECT_EQ(value(u"Software\\Classes\\Owned\\Sub"), u"x");

  ASSERT_EQ(removeRegistryScript(root.get(), script, module), ERROR_SUCCESS);
  EXPECT_EQ(value(u"Software\\Classes\\Shared"), u"<no value>");  // kept, empty
  EXPECT_EQ(value(u"Software\\Classes\\Shared\\Mine"), u"<no key>");
  EXPECT_EQ(value(u"Software\\Classes\\Named"), u"<no value>");   // kept for the other value
  EXPECT_EQ(value(u"Software\\Classes\\Named", u"Other"), u"keep");
  EXPECT_EQ(value(u"Software\\Classes\\Named", u"V"), u"<no value>");
  EXPECT_EQ(value(u"Software\\Classes\\Owned"), u"<no key>");
  // Taking back twice finds nothing to do.
  EXPECT_EQ(removeRegistryScript(root.get(), script, module), ERROR_SUCCESS);
}

TEST(RegistryScript, VariablesExpand) {
  const ScriptVariables vars{{u"A", u"x"}, {u"MODULE", u"/p"}};
  const struct {
    const char16_t* in;
    const char16_t* out;
  } rows[] = {{u"%A%", u"x"}, {u"a%A%b%MODULE%", u"axb/p"}, {u"%%", u"%"}, {u"%B%", u"%B%"}, {u"50%", u"50%"}};
  for (const auto& r : rows) EXPECT_EQ(expandScriptText(r.in, vars), r.out) << sigvale::text::toU8(r.in);
}
