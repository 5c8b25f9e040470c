/*
 * Exercises the registry emulation through both the raw Reg* calls and the RegKey wrapper. Each
 * test builds its own keys, then checks them through another entry point so that both paths must
 * agree. Covered are lookup that ignores case but keeps the first spelling, typed values with
 * exact sizes, enumeration order, deletion including keys with open handles, access rights and
 * stale handles, unusual names, the merged HKEY_CLASSES_ROOT view, and transactions.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/registry/Registry.h"
#include "tests/support/TempProfile.h"

using namespace sigvale::platform;

namespace {

class RegistryTest : public ::testing::Test {
 protected:
  sigvale::test::TempProfile profile;
  // TearDown runs before the fixture's members are destroyed, so the databases are closed while
  // profile still exists.
  void TearDown() override { registryCloseDatabases(); }
};

TEST_F(RegistryTest, CreateWithParentsOpensCaseInsensitivelyAndKeepsSpelling) {
  RegKey k;
  HKEY raw = nullptr;
  DWORD disp = 0;
  // The trailing backslash is accepted, and the missing parents are created in the same call.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Corvalle\\Halvern\\abc=\\", 0, KEY_WRITE, &raw, &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
  RegCloseKey(raw);
  // The same path in other case and without the trailing separator resolves to the existing key
  // rather than making a second one.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\corvalle\\HALVERN\\ABC=", 0, KEY_WRITE, &raw, &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, REG_OPENED_EXISTING_KEY);
  RegCloseKey(raw);
  ASSERT_EQ(k.open(HKEY_CURRENT_USER, u"software\\CORVALLE"), ERROR_SUCCESS);
  std::vector<std::u16string> names;
  ASSERT_EQ(k.subKeyNames(names), ERROR_SUCCESS);
  // Enumeration returns the spelling from the first create, not the case used to open the parent.
  EXPECT_EQ(names, std::vector<std::u16string>{u"Halvern"});
  EXPECT_EQ(k.open(HKEY_CURRENT_USER, u"Software\\Nothing"), ERROR_FILE_NOT_FOUND);
  // An empty path component from a doubled backslash is rejected rather than skipped.
  EXPECT_EQ(k.open(HKEY_CURRENT_USER, u"Software\\\\Corvalle"), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(k.open(HKEY_LOCAL_MACHINE, u"Software\\Corvalle"), ERROR_FILE_NOT_FOUND);  // hives are apart
}

TEST_F(RegistryTest, ValuesRoundTripWithTypeAndExactSize) {
  RegKey k;
  ASSERT_EQ(k.create(HKEY_CURRENT_USER, u"Software\\T"), ERROR_SUCCESS);
  // A string written without its terminating zero keeps that size.
  const BYTE abc[] = {'a', 0, 'b', 0, 'c', 0};
  ASSERT_EQ(RegSetValueExW(k.get(), u"NoZero", 0, REG_SZ, abc, sizeof abc), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  // The value name matches without regard to case. A null data pointer asks only for type and
  // size: 6 bytes for three UTF-16 units, with no terminator added.
  ASSERT_EQ(RegQueryValueExW(k.get(), u"nozero", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 6u);
  BYTE small[4];
  size = sizeof small;
  // A 4-byte buffer cannot hold 6 bytes, so the call fails with ERROR_MORE_DATA and still reports
  // the size it needs.
  EXPECT_EQ(RegQueryValueExW(k.get(), u"NoZero", nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 6u);

  ASSERT_EQ(k.setString(u"S", u"h\u00e9llo \u4e2d"), ERROR_SUCCESS);
  ASSERT_EQ(k.setDword(u"D", 0xA1B2C3D4u), ERROR_SUCCESS);
  const uint8_t bin[] = {0, 1, 0xFF, 0};
  ASSERT_EQ(k.setBinary(u"B", bin, sizeof bin), ERROR_SUCCESS);
  ASSERT_EQ(k.setMultiString(u"M", {u"one", u"two"}), ERROR_SUCCESS);

  std::u16string s;
  EXPECT_EQ(k.getString(u"s", s), ERROR_SUCCESS);
  EXPECT_EQ(s, u"h\u00e9llo \u4e2d");
  DWORD d = 0;
  EXPECT_EQ(k.getDword(u"D", d), ERROR_SUCCESS);
  EXPECT_EQ(d, 0xA1B2C3D4u);
  std::vector<uint8_t> raw;
  ASSERT_EQ(k.getValue(u"D", type, raw), ERROR_SUCCESS);
  EXPECT_EQ(raw, (std::vector<uint8_t>{0xD4, 0xC3, 0xB2, 0xA1}));  // little-endian
  EXPECT_EQ(k.getBinary(u"B", raw), ERROR_SUCCESS);
  EXPECT_EQ(raw, std::vector<uint8_t>(bin, bin + sizeof bin));
  std::vector<std::u16string> multi;
  EXPECT_EQ(k.getMultiString(u"M", multi), ERROR_SUCCESS);
  EXPECT_EQ(multi, (std::vector<std::u16string>{u"one", u"two"}));
  // Wrong type and missing value.
  EXPECT_EQ(k.getDword(u"S", d), ERROR_INVALID_DATA);
  EXPECT_EQ(k.getString(u"missing", s), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, EnumerationOrderIsStable) {
  RegKey k;
  ASSERT_EQ(k.create(HKEY_LOCAL_MACHINE, u"Software\\Order"), ERROR_SUCCESS);
  for (const char16_t* name : {u"beta", u"Alpha", u"gamma", u"ALPHA2"}) {
    RegKey sub;
    ASSERT_EQ(sub.create(k.get(), name), ERROR_SUCCESS);
  }
  // Values go in as z, a, m, which is not sorted order.
  for (const char16_t* name : {u"z", u"a", u"m"}) ASSERT_EQ(k.setDword(name, 1), ERROR_SUCCESS);
  ASSERT_EQ(k.setDword(u"Z", 2), ERROR_SUCCESS);  // replacing keeps its place and first spelling

  std::vector<std::u16string> keys, values;
  ASSERT_EQ(k.subKeyNames(keys), ERROR_SUCCESS);
  // Subkeys come back sorted without regard to case: Alpha before ALPHA2 because it is a prefix,
  // then beta and gamma.
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"Alpha", u"ALPHA2", u"beta", u"gamma"}));
  ASSERT_EQ(k.valueNames(values), ERROR_SUCCESS);
  // Values keep insertion order, and z keeps its lowercase spelling although it was last written
  // as Z.
  EXPECT_EQ(values, (std::vector<std::u16string>{u"z", u"a", u"m"}));

  // Index enumeration agrees and ends with ERROR_NO_MORE_ITEMS.
  char16_t buf[64];
  DWORD cch = 64;
  // The length written back excludes the terminator, so buf and cch together give the name
  // exactly.
  EXPECT_EQ(RegEnumKeyExW(k.get(), 1, buf, &cch), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(buf, cch), u"ALPHA2");
  // ALPHA2 needs six characters plus a terminator, so a capacity of 3 yields ERROR_MORE_DATA.
  cch = 3;
  EXPECT_EQ(RegEnumKeyExW(k.get(), 1, buf, &cch), ERROR_MORE_DATA);
  cch = 64;
  // Index 4 equals the subkey count, one past the last valid index.
  EXPECT_EQ(RegEnumKeyExW(k.get(), 4, buf, &cch), ERROR_NO_MORE_ITEMS);
  DWORD type = 0, data = 0, cb = 4;
  cch = 64;
  // Data 2 shows that index 0 holds the replacement from the Z write.
  EXPECT_EQ(RegEnumValueW(k.get(), 0, buf, &cch, &type, reinterpret_cast<BYTE*>(&data), &cb), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(buf, cch), u"z");
  EXPECT_EQ(data, 2u);
  DWORD nKeys = 0, nValues = 0;
  // The replaced value is counted once, giving three values.
  EXPECT_EQ(RegQueryInfoKeyW(k.get(), &nKeys, nullptr, &nValues, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(nKeys, 4u);
  EXPECT_EQ(nValues, 3u);
}

TEST_F(RegistryTest, DeleteValueKeyAndTree) {
  RegKey k, child, grand;
  ASSERT_EQ(k.create(HKEY_CURRENT_USER, u"Software\\Del"), ERROR_SUCCESS);
  ASSERT_EQ(child.create(k.get(), u"Child"), ERROR_SUCCESS);
  ASSERT_EQ(grand.create(child.get(), u"Grand"), ERROR_SUCCESS);
  ASSERT_EQ(grand.setDword(u"v", 7), ERROR_SUCCESS);
  ASSERT_EQ(k.setDword(u"keep", 1), ERROR_SUCCESS);

  EXPECT_EQ(k.deleteValue(u"nothing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(k.get(), u"Child"), ERROR_ACCESS_DENIED);  // has a subkey
  // Tree deletion ignores case and also removes Grand with its value.
  EXPECT_EQ(RegDeleteTreeW(k.get(), u"child"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeW(k.get(), u"child"), ERROR_FILE_NOT_FOUND);
  DWORD d = 0;
  EXPECT_EQ(grand.getDword(u"v", d), ERROR_KEY_DELETED);  // open handle of a deleted key
  EXPECT_EQ(grand.setDword(u"v", 1), ERROR_KEY_DELETED);
  // Deleting the child leaves the parent's own values alone.
  EXPECT_EQ(k.getDword(u"keep", d), ERROR_SUCCESS);

  // A deleted key is really gone: creating it again gives an empty key.
  ASSERT_EQ(child.create(k.get(), u"Child\\Grand"), ERROR_SUCCESS);
  // child now refers to the recreated Grand, which holds none of the old values.
  EXPECT_EQ(child.getDword(u"v", d), ERROR_FILE_NOT_FOUND);
  // Null sub key: empties the key but keeps it.
  EXPECT_EQ(RegDeleteTreeW(k.get(), nullptr), ERROR_SUCCESS);
  std::vector<std::u16string> names;
  EXPECT_EQ(k.subKeyNames(names), ERROR_SUCCESS);
  EXPECT_TRUE(names.empty());
  // The values of k itself are removed as well, not only its subkeys.
  EXPECT_EQ(k.getDword(u"keep", d), ERROR_FILE_NOT_FOUND);
  // The emptied key still accepts writes, so it was not deleted.
  EXPECT_EQ(k.setDword(u"again", 1), ERROR_SUCCESS);
}

TEST_F(RegistryTest, AccessRightsAndHandles) {
  RegKey w, r;
  ASSERT_EQ(w.create(HKEY_CURRENT_USER, u"Software\\Ro"), ERROR_SUCCESS);
  ASSERT_EQ(r.open(HKEY_CURRENT_USER, u"Software\\Ro", KEY_READ), ERROR_SUCCESS);
  EXPECT_EQ(r.setDword(u"x", 1), ERROR_ACCESS_DENIED);
  // Deleting a value that does not exist still gives ERROR_ACCESS_DENIED, so the rights check
  // comes before the lookup.
  EXPECT_EQ(r.deleteValue(u"x"), ERROR_ACCESS_DENIED);
  HKEY bogus = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x7777));
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(bogus, u"x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
  HKEY h = w.get();
  // reset closes the handle the wrapper holds, which leaves h stale.
  w.reset();
  EXPECT_EQ(RegCloseKey(h), ERROR_INVALID_HANDLE);  // already closed
}

TEST_F(RegistryTest, AwkwardNamesAreStoredAndFoundExactly) {
  // The names carry quote marks, semicolons and comment dashes, percent and underscore, control
  // characters, non-ASCII letters, and a character outside the Basic Multilingual Plane that takes
  // a surrogate pair.
  const std::u16string names[] = {
      u"quote ' and \" double", u"'); DROP TABLE keys; --", u"percent % under_score", u"tab\tbell\x07",
      u"\u4e2d\u6587 \u00c4\u00d6\u00dc", u"\U0001F511 key",
  };
  RegKey k;
  ASSERT_EQ(k.create(HKEY_CURRENT_USER, u"Software\\Names"), ERROR_SUCCESS);
  for (const auto& n : names) {
    RegKey sub;
    ASSERT_EQ(sub.create(k.get(), n), ERROR_SUCCESS);
    ASSERT_EQ(k.setString(n + u"\\with backslash", n), ERROR_SUCCESS);  // value names may hold '\'
  }
  for (const auto& n : names) {
    RegKey sub;
    EXPECT_EQ(sub.open(k.get(), n), ERROR_SUCCESS);
    std::u16string back;
    EXPECT_EQ(k.getString(n + u"\\with backslash", back), ERROR_SUCCESS);
    EXPECT_EQ(back, n);
  }
  std::vector<std::u16string> keys;
  ASSERT_EQ(k.subKeyNames(keys), ERROR_SUCCESS);
  // Six subkeys show that no two of the names were stored as the same key.
  EXPECT_EQ(keys.size(), std::size(names));
  // Case-insensitive beyond ASCII.
  RegKey sub;
  // The lowercase äöü opens the key created with ÄÖÜ.
  EXPECT_EQ(sub.open(k.get(), u"\u4e2d\u6587 \u00e4\u00f6\u00fc"), ERROR_SUCCESS);
  // A lone surrogate is not a name.
  const char16_t bad[] = {u'a', 0xD800, 0};
  // A high surrogate followed by the terminator has no low half, so the name is rejected.
  EXPECT_EQ(sub.create(k.get(), bad), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, ClassesRootMergesUserOverMachine) {
  RegKey m, u, cr;
  ASSERT_EQ(m.create(HKEY_LOCAL_MACHINE, u"Software\\Classes\\CLSID\\{A}"), ERROR_SUCCESS);
  ASSERT_EQ(m.setString(u"", u"machine"), ERROR_SUCCESS);
  ASSERT_EQ(m.setString(u"OnlyMachine", u"m"), ERROR_SUCCESS);
  ASSERT_EQ(u.create(HKEY_CURRENT_USER, u"Software\\Classes\\CLSID\\{A}"), ERROR_SUCCESS);
  ASSERT_EQ(u.setString(u"", u"user"), ERROR_SUCCESS);
  ASSERT_EQ(u.create(HKEY_CURRENT_USER, u"Software\\Classes\\CLSID\\{B}"), ERROR_SUCCESS);

  // HKEY_CLASSES_ROOT paths omit Software\Classes, and {a} matches {A} without regard to case.
  ASSERT_EQ(cr.open(HKEY_CLASSES_ROOT, u"CLSID\\{a}"), ERROR_SUCCESS);
  std::u16string s;
  EXPECT_EQ(cr.getString(u"", s), ERROR_SUCCESS);
  // Where both hives hold a value, the user's value wins.
  EXPECT_EQ(s, u"user");
  EXPECT_EQ(cr.getString(u"OnlyMachine", s), ERROR_SUCCESS);
  std::vector<std::u16string> values;
  EXPECT_EQ(cr.valueNames(values), ERROR_SUCCESS);
  // There are two names: the shared default value counted once, plus OnlyMachine.
  EXPECT_EQ(values.size(), 2u);

  RegKey clsid;
  ASSERT_EQ(clsid.open(HKEY_CLASSES_ROOT, u"CLSID"), ERROR_SUCCESS);
  std::vector<std::u16string> keys;
  EXPECT_EQ(clsid.subKeyNames(keys), ERROR_SUCCESS);
  // Subkeys of both hives are joined. {A} appears once, and {B} exists only for the user.
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"{A}", u"{B}"}));

  // A new key through the merged view goes to the machine's classes; one that exists for the
  // user is written there.
  RegKey created;
  ASSERT_EQ(created.create(HKEY_CLASSES_ROOT, u"Sigvale.Test\\CLSID"), ERROR_SUCCESS);
  ASSERT_EQ(created.setString(u"", u"{A}"), ERROR_SUCCESS);
  EXPECT_EQ(m.open(HKEY_LOCAL_MACHINE, u"Software\\Classes\\Sigvale.Test\\CLSID"), ERROR_SUCCESS);
  ASSERT_EQ(created.create(HKEY_CLASSES_ROOT, u"CLSID\\{B}"), ERROR_SUCCESS);
  ASSERT_EQ(created.setString(u"x", u"y"), ERROR_SUCCESS);
  EXPECT_EQ(u.open(HKEY_CURRENT_USER, u"Software\\Classes\\CLSID\\{B}"), ERROR_SUCCESS);
  EXPECT_EQ(u.getString(u"x", s), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"CLSID\\{A}"), ERROR_SUCCESS);  // both copies go
  EXPECT_EQ(cr.open(HKEY_CLASSES_ROOT, u"CLSID\\{A}"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, TransactionCommitsAllOrNothing) {
  RegKey k;
  ASSERT_EQ(k.create(HKEY_CURRENT_USER, u"Software\\Tx"), ERROR_SUCCESS);
  {
    // k is never handed the transaction, yet its writes on HKEY_CURRENT_USER made while tx lives
    // are held by it.
    RegTransaction tx(HKEY_CURRENT_USER);
    ASSERT_EQ(tx.status(), ERROR_SUCCESS);
    ASSERT_EQ(k.setDword(u"a", 1), ERROR_SUCCESS);
    ASSERT_EQ(k.setDword(u"b", 1), ERROR_SUCCESS);
  }  // no commit
  DWORD d = 0;
  // Leaving the block without commit discards both writes.
  EXPECT_EQ(k.getDword(u"a", d), ERROR_FILE_NOT_FOUND);
  {
    RegTransaction tx(HKEY_CURRENT_USER);
    ASSERT_EQ(k.setDword(u"a", 1), ERROR_SUCCESS);
    EXPECT_EQ(k.deleteValue(u"missing"), ERROR_FILE_NOT_FOUND);  // a failed step undoes only itself
    ASSERT_EQ(k.setDword(u"b", 2), ERROR_SUCCESS);
    EXPECT_EQ(tx.commit(), ERROR_SUCCESS);
  }
  EXPECT_EQ(k.getDword(u"b", d), ERROR_SUCCESS);
  EXPECT_EQ(d, 2u);
  {
    // Deleting what is not there is a failed step like any other, not a failed transaction.
    RegTransaction tx(HKEY_CURRENT_USER);
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(k.deleteTree(u"Missing"), ERROR_FILE_NOT_FOUND);
    // A missing key in the merged classes view is likewise only a failed step.
    EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"CLSID\\{Missing}"), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(k.setDword(u"c", 3), ERROR_SUCCESS);
    EXPECT_EQ(tx.commit(), ERROR_SUCCESS);
  }
  EXPECT_EQ(k.getDword(u"c", d), ERROR_SUCCESS);
  // A transaction on HKEY_CLASSES_ROOT is refused, and status reports the failure.
  RegTransaction bad(HKEY_CLASSES_ROOT);
  EXPECT_NE(bad.status(), ERROR_SUCCESS);
}

}  // namespace
