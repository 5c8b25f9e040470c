// Registration scripts into the classes of the machine or the user, their removal, and the
// settings a server reads.
#include <gtest/gtest.h>

#include "platform/objsrv/Registration.h"
#include "platform/objsrv/RunFile.h"
#include "platform/objsrv/ServerSettings.h"
#include "platform/registry/Registry.h"
#include "tests/objsrv/ObjsrvTestSupport.h"
#include "tests/support/TempProfile.h"

using namespace sigvale::platform;
using namespace sigvale::platform::objsrv;

namespace {

// Built on first use: the test interface is defined in another translation unit.
const TypeLibInfo& testLib() {
  // Version 1.0 here is the value the registration test expects under the class's Version key and
  // the TypeLib key.
  static const TypeLibInfo lib{guidOf("{9A8B7C6D-5E4F-4A3B-9C2D-1E0F9A8B7C6D}"), "TestLib", 1, 0, 0x0409,
                               {sigvale::test::kTestInterface}};
  return lib;
}

// Each call builds a fresh description with one class that points at the shared testLib. An empty
// progId means the class has none.
ServerDescription server(std::string progId = "") {
  ServerDescription s;
  s.name = "testserver";
  s.typeLib = &testLib();
  s.classes.push_back({sigvale::test::kTestClsid, u"TestObject class", std::move(progId), nullptr});
  return s;
}

// The class key uses the braced lower-case form of kTestClsid, while the ProgID's CLSID value is
// checked in upper case.
const std::u16string kClassKey = u"Software\\Classes\\CLSID\\{0d8e5c4a-1b2c-4d3e-8f90-a1b2c3d4e5f6}";

// The "<no key>" and "<no value>" sentinels make a failed EXPECT_EQ show which step was missing.
std::u16string str(HKEY root, const std::u16string& path, const std::u16string& name = u"") {
  RegKey k;
  if (k.open(root, path) != ERROR_SUCCESS) return u"<no key>";
  std::u16string v;
  if (k.getString(name, v) != ERROR_SUCCESS) return u"<no value>";
  return v;
}

bool exists(HKEY root, const std::u16string& path) {
  RegKey k;
  return k.open(root, path) == ERROR_SUCCESS;
}

}  // namespace

TEST(Registration, ClassScriptPerMachineAndPerUser) {
  for (const RegScope scope : {RegScope::Machine, RegScope::User}) {
    sigvale::test::TempProfile profile;
    // other is the root of the opposite scope, and is used to check that registering in one scope
    // writes nothing into the other.
    HKEY root = scope == RegScope::Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    HKEY other = scope == RegScope::Machine ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    // A stale key of the class is replaced, not merged into.
    RegKey stale;
    // An InprocServer32 subkey created before registration must be gone afterwards, which shows
    // the class key is replaced.
    ASSERT_EQ(stale.create(root, kClassKey + u"\\InprocServer32"), ERROR_SUCCESS);
    // Releases the handle before registerServer rewrites the class key.
    stale.reset();

    ASSERT_EQ(registerServer(server(), scope, "/opt/sigvale/testserver"), S_OK);
    EXPECT_EQ(str(root, kClassKey), u"TestObject class");
    EXPECT_TRUE(exists(root, kClassKey + u"\\Programmable"));
    // The default value holds the path in quotes, while ServerExecutable holds it bare.
    EXPECT_EQ(str(root, kClassKey + u"\\LocalServer32"), u"\"/opt/sigvale/testserver\"");
    EXPECT_EQ(str(root, kClassKey + u"\\LocalServer32", u"ServerExecutable"), u"/opt/sigvale/testserver");
    EXPECT_EQ(str(root, kClassKey + u"\\TypeLib"), u"{9a8b7c6d-5e4f-4a3b-9c2d-1e0f9a8b7c6d}");
    EXPECT_EQ(str(root, kClassKey + u"\\Version"), u"1.0");
    EXPECT_FALSE(exists(root, kClassKey + u"\\InprocServer32"));
    EXPECT_FALSE(exists(root, u"Software\\Classes\\AppID"));
    EXPECT_FALSE(exists(other, kClassKey));
    EXPECT_EQ(str(root, u"Software\\Classes\\TypeLib\\{9A8B7C6D-5E4F-4A3B-9C2D-1E0F9A8B7C6D}\\1.0"), u"TestLib");
    EXPECT_EQ(str(root, u"Software\\Classes\\Interface\\{5A6B7C8D-9E0F-4A1B-8C2D-3E4F5A6B7C8D}"), u"ITestObject");
    // Clients see it through the merged classes root.
    EXPECT_EQ(localServerOf(sigvale::test::kTestClsid), std::optional<std::string>("/opt/sigvale/testserver"));

    // Removal deletes the class, typelib and interface keys but leaves the shared CLSID parent.
    ASSERT_EQ(unregisterServer(server(), scope), S_OK);
    EXPECT_FALSE(exists(root, kClassKey));
    EXPECT_TRUE(exists(root, u"Software\\Classes\\CLSID"));
    EXPECT_FALSE(exists(root, u"Software\\Classes\\TypeLib\\{9A8B7C6D-5E4F-4A3B-9C2D-1E0F9A8B7C6D}"));
    EXPECT_FALSE(exists(root, u"Software\\Classes\\Interface\\{5A6B7C8D-9E0F-4A1B-8C2D-3E4F5A6B7C8D}"));
    EXPECT_FALSE(localServerOf(sigvale::test::kTestClsid));
    // Unregistering what is not there succeeds.
    EXPECT_EQ(unregisterServer(server(), scope), S_OK);
  }
}

TEST(Registration, ProgIdWhenTheClassHasOne) {
  sigvale::test::TempProfile profile;
  ASSERT_EQ(registerServer(server("Sigvale.TestObject"), RegScope::User, "/x/testserver"), S_OK);
  // The ProgID is read through HKEY_CLASSES_ROOT, even though it was registered for the user
  // scope.
  EXPECT_EQ(str(HKEY_CLASSES_ROOT, u"Sigvale.TestObject\\CLSID"), u"{0D8E5C4A-1B2C-4D3E-8F90-A1B2C3D4E5F6}");
  EXPECT_EQ(str(HKEY_CURRENT_USER, kClassKey + u"\\ProgID"), u"Sigvale.TestObject");
  ASSERT_EQ(unregisterServer(server("Sigvale.TestObject"), RegScope::User), S_OK);
  EXPECT_FALSE(exists(HKEY_CLASSES_ROOT, u"Sigvale.TestObject"));
}

// Port shows user over machine (40002 beats 40001). IdleExitMs, set only by the machine, stays
// 777. AllowedOrigins from both scopes are concatenated, machine first.
TEST(ServerSettingsStore, UserValuesWinAndOriginListsAddUp) {
  sigvale::test::TempProfile profile;
  RegKey machine, user;
  ASSERT_EQ(machine.create(HKEY_LOCAL_MACHINE, serverSettingsKey("testserver")), ERROR_SUCCESS);
  ASSERT_EQ(user.create(HKEY_CURRENT_USER, serverSettingsKey("testserver")), ERROR_SUCCESS);
  machine.setDword(u"Port", 40001);
  machine.setDword(u"IdleExitMs", 777);
  machine.setMultiString(u"AllowedOrigins", {u"https://a.example"});
  user.setDword(u"Port", 40002);
  user.setMultiString(u"AllowedOrigins", {u"https://b.example"});
  user.setDword(u"MaxConnections", 3);
  const ServerSettings s = loadServerSettings("testserver", ServerSettings{});
  EXPECT_EQ(s.port, 40002);
  EXPECT_EQ(s.idleExitMs, 777u);
  EXPECT_EQ(s.maxConnections, 3u);
  EXPECT_EQ(s.allowedOrigins, (std::vector<std::string>{"https://a.example", "https://b.example"}));
  // A server name with no settings key keeps the defaults passed in, so port stays 0.
  EXPECT_EQ(loadServerSettings("other", ServerSettings{}).port, 0);
}

TEST(RunRecord, OnlyALiveServerIsFoundAndOnlyItsOwnRecordIsCleared) {
  sigvale::test::TempProfile profile;
  EXPECT_FALSE(runningPort(sigvale::test::kTestClsid));
  ASSERT_TRUE(recordRunning(sigvale::test::kTestClsid, 40123));
  EXPECT_EQ(runningPort(sigvale::test::kTestClsid), std::optional<uint16_t>(40123));
  clearRunning(sigvale::test::kTestClsid);
  EXPECT_FALSE(runningPort(sigvale::test::kTestClsid));
  // A record left by a process that has ended is ignored.
  sigvale::test::writeFile(profile.root() + "/run/objsrv/0d8e5c4a-1b2c-4d3e-8f90-a1b2c3d4e5f6", "999999999 40123\n");
  EXPECT_FALSE(runningPort(sigvale::test::kTestClsid));
}
