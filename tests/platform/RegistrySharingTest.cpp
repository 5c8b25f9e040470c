// Several writers at once, a writer killed half-way, and damaged database files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/certstore/CertStore.h"
#include "platform/crypto/CryptoApi.h"
#include "platform/registry/Registry.h"
#include "tests/support/TempProfile.h"

using namespace sigvale::platform;

namespace {

// Decimal digits of i as UTF-16, e.g. 12 becomes u"12", for key and value names.
std::u16string num(int i) {
  std::u16string s;
  for (char c : std::to_string(i)) s.push_back(static_cast<char16_t>(c));
  return s;
}

class RegistrySharingTest : public ::testing::Test {
 protected:
  sigvale::test::TempProfile profile;
  void TearDown() override { registryCloseDatabases(); }
};

// Each writer adds its own keys and values and bumps one shared counter in a transaction.
int writeBatch(int writer, int count) {
  for (int i = 0; i < count; ++i) {
    RegKey k;
    if (k.create(HKEY_CURRENT_USER, u"Software\\Shared\\W" + num(writer) + u"\\K" + num(i)) != ERROR_SUCCESS) return 1;
    if (k.setDword(u"Value", static_cast<DWORD>(i)) != ERROR_SUCCESS) return 2;
    RegKey counter;
    RegTransaction tx(HKEY_CURRENT_USER);
    if (tx.status() != ERROR_SUCCESS) return 3;
    if (counter.create(HKEY_CURRENT_USER, u"Software\\Shared") != ERROR_SUCCESS) return 4;
    DWORD n = 0;
    // A missing Counter leaves n at 0, and the status of this read is not checked.
    counter.getDword(u"Counter", n);
    if (counter.setDword(u"Counter", n + 1) != ERROR_SUCCESS) return 5;
    if (tx.commit() != ERROR_SUCCESS) return 6;
  }
  return 0;
}

// Counter must equal writers times count, e.g. 4 × 40 = 160. Each writer's key must also have
// count subkeys, found by the name "value" although "Value" was written, so value names must match
// without regard to case.
void expectAllWritten(int writers, int count) {
  RegKey shared;
  ASSERT_EQ(shared.open(HKEY_CURRENT_USER, u"Software\\Shared"), ERROR_SUCCESS);
  DWORD n = 0;
  ASSERT_EQ(shared.getDword(u"Counter", n), ERROR_SUCCESS);
  EXPECT_EQ(n, static_cast<DWORD>(writers * count));
  for (int w = 0; w < writers; ++w) {
    RegKey k;
    ASSERT_EQ(k.open(shared.get(), u"W" + num(w)), ERROR_SUCCESS);
    std::vector<RegKey::SubKeyValue> rows;
    ASSERT_EQ(k.subKeyValues(u"value", rows), ERROR_SUCCESS);
    EXPECT_EQ(rows.size(), static_cast<size_t>(count));
  }
}

TEST_F(RegistrySharingTest, SeveralProcessesLoseNothing) {
  constexpr int kWriters = 4, kCount = 40;
  RegKey warm;  // the parent's own connection must survive the children
  ASSERT_EQ(warm.create(HKEY_CURRENT_USER, u"Software\\Shared"), ERROR_SUCCESS);
  ASSERT_EQ(warm.setDword(u"Counter", 0), ERROR_SUCCESS);
  std::vector<pid_t> pids;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A handle inherited from the parent works in the child on the child's own connection.
      if (warm.setDword(u"Child" + num(w), 1) != ERROR_SUCCESS) _exit(20);
      // The child exits with writeBatch's code so the parent can see which step failed. _exit
      // keeps the child from running the rest of the test.
      _exit(writeBatch(w, kCount));
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  expectAllWritten(kWriters, kCount);
  std::vector<std::u16string> names;
  ASSERT_EQ(warm.valueNames(names), ERROR_SUCCESS);
  // The Counter value plus one ChildN value per writer, e.g. 1 + 4 = 5 names, shows each child's
  // write through the inherited handle landed.
  EXPECT_EQ(names.size(), 1u + kWriters);
}

TEST_F(RegistrySharingTest, SeveralThreadsLoseNothing) {
  constexpr int kWriters = 4, kCount = 40;
  std::vector<std::thread> threads;
  std::vector<int> results(kWriters, -1);
  // Results start at -1, so a thread that never stored its result counts as a failure.
  for (int w = 0; w < kWriters; ++w) threads.emplace_back([w, &results] { results[w] = writeBatch(w, kCount); });
  for (auto& t : threads) t.join();
  for (int r : results) EXPECT_EQ(r, 0);
  expectAllWritten(kWriters, kCount);
}

// Reads are remembered between calls; a commit by another process, or an undone write of our own,
// must never leave an old answer behind: values, missing values and recreated keys.
TEST_F(RegistrySharingTest, ReadsFollowOtherProcessesWrites) {
  RegKey k;
  ASSERT_EQ(k.create(HKEY_CURRENT_USER, u"Software\\Seen\\Gone"), ERROR_SUCCESS);
  ASSERT_EQ(k.setDword(u"v", 1), ERROR_SUCCESS);
  const auto read = [](const char16_t* value, DWORD& out) {
    RegKey r;
    const LSTATUS s = r.open(HKEY_CURRENT_USER, u"Software\\Seen\\Gone");
    return s != ERROR_SUCCESS ? s : r.getDword(value, out);
  };
  DWORD v = 0;
  ASSERT_EQ(read(u"v", v), ERROR_SUCCESS);
  ASSERT_EQ(v, 1u);
  EXPECT_EQ(read(u"late", v), ERROR_FILE_NOT_FOUND);
  const auto listed = [] {
    RegKey parent;
    std::vector<std::u16string> names;
    std::vector<RegKey::SubKeyValue> rows;
    parent.open(HKEY_CURRENT_USER, u"Software\\Seen");
    parent.subKeyNames(names);
    parent.subKeyValues(u"v", rows);
    return std::make_pair(names.size(), rows.size());
  };
  EXPECT_EQ(listed(), std::make_pair(size_t{1}, size_t{1}));
  // The child deletes Gone, recreates it with new values and adds a sibling, Added. Afterwards the
  // parent must see v = 2, late = 7, and two subkeys each holding a v value.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    RegKey c;
    // The key comes back under a new row, holding new values.
    if (RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Seen\\Gone") != ERROR_SUCCESS) _exit(1);
    if (c.create(HKEY_CURRENT_USER, u"Software\\Seen\\Gone") != ERROR_SUCCESS) _exit(2);
    if (c.setDword(u"v", 2) != ERROR_SUCCESS || c.setDword(u"late", 7) != ERROR_SUCCESS) _exit(3);
    if (c.create(HKEY_CURRENT_USER, u"Software\\Seen\\Added") != ERROR_SUCCESS || c.setDword(u"v", 5) != ERROR_SUCCESS) {
      _exit(4);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ASSERT_EQ(read(u"v", v), ERROR_SUCCESS);
  EXPECT_EQ(v, 2u);
  ASSERT_EQ(read(u"late", v), ERROR_SUCCESS);
  EXPECT_EQ(v, 7u);
  EXPECT_EQ(listed(), std::make_pair(size_t{2}, size_t{2}));
  {
    // Inside the open transaction this process reads its own uncommitted write. When tx ends
    // without a commit, the next read must give the committed 2 rather than the 3 just seen.
    RegTransaction tx(HKEY_CURRENT_USER);
    RegKey w;
    ASSERT_EQ(w.open(HKEY_CURRENT_USER, u"Software\\Seen\\Gone", KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(w.setDword(u"v", 3), ERROR_SUCCESS);
    ASSERT_EQ(read(u"v", v), ERROR_SUCCESS);
    EXPECT_EQ(v, 3u);
  }  // not committed
  ASSERT_EQ(read(u"v", v), ERROR_SUCCESS);
  EXPECT_EQ(v, 2u);
}

TEST_F(RegistrySharingTest, KilledWriterLeavesHiveConsistent) {
  RegKey k;
  ASSERT_EQ(k.create(HKEY_LOCAL_MACHINE, u"Software\\Pair"), ERROR_SUCCESS);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child drops the connections it inherited across fork and works on its own.
    registryCloseDatabases();
    RegKey c;
    if (c.create(HKEY_LOCAL_MACHINE, u"Software\\Pair") != ERROR_SUCCESS) _exit(1);
    // An endless run of transactions that each write a, a 4096-byte filler and b with the same i.
    // Whenever SIGKILL lands, only whole commits may survive, so a must equal b.
    for (DWORD i = 1;; ++i) {
      RegTransaction tx(HKEY_LOCAL_MACHINE);
      c.setDword(u"a", i);
      std::vector<uint8_t> filler(4096, static_cast<uint8_t>(i));
      c.setBinary(u"filler", filler.data(), filler.size());
      c.setDword(u"b", i);
      tx.commit();
    }
  }
  // 300 ms gives the child time to commit before it is killed mid-write.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  // Closing and reopening makes the parent read the files as the dead writer left them.
  registryCloseDatabases();
  RegKey r;
  ASSERT_EQ(r.open(HKEY_LOCAL_MACHINE, u"Software\\Pair", KEY_ALL_ACCESS), ERROR_SUCCESS);
  DWORD a = 0, b = 0;
  ASSERT_EQ(r.getDword(u"a", a), ERROR_SUCCESS);
  ASSERT_EQ(r.getDword(u"b", b), ERROR_SUCCESS);
  EXPECT_EQ(a, b);
  EXPECT_GT(a, 0u);
  EXPECT_EQ(r.setDword(u"after", 1), ERROR_SUCCESS);  // still writable
}

TEST_F(RegistrySharingTest, DamagedDatabaseGivesErrorNotCrash) {
  {
    RegKey k;
    ASSERT_EQ(k.create(HKEY_CURRENT_USER, u"Software\\Big"), ERROR_SUCCESS);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(k.setString(u"v" + num(i), std::u16string(200, u'x')), ERROR_SUCCESS);
  }
  registryCloseDatabases();
  const std::string hkcu = profile.root() + "/registry/HKCU.db";
  const std::string hklm = profile.root() + "/registry/HKLM.db";
  // Checkpoint first so the file holds the data, then cut it in half.
  std::string bytes = sigvale::test::readFile(hkcu);
  // Removing the -wal and -shm side files leaves the halved main file as the only copy of the
  // data.
  unlink((hkcu + "-wal").c_str());
  unlink((hkcu + "-shm").c_str());
  // More than 4096 bytes ensures the cut falls inside the stored data rather than before it.
  ASSERT_GT(bytes.size(), 4096u);
  sigvale::test::writeFile(hkcu, bytes.substr(0, bytes.size() / 2));
  sigvale::test::writeFile(hklm, std::string(8192, 'G'));  // not a database at all

  RegKey k;
  // The HKLM file is 8192 'G' bytes, so creating a key there fails with ERROR_BADDB.
  EXPECT_EQ(k.create(HKEY_LOCAL_MACHINE, u"Software\\X"), ERROR_BADDB);
  // The layers above report it as a failure with the registry's reason.
  HCRYPTPROV prov = 0;
  // Provider lookup, provider enumeration and the certificate store open all fail too, and the
  // store open leaves ERROR_BADDB as the last error.
  EXPECT_FALSE(CryptAcquireContextW(&prov, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
  DWORD type = 0, cb = 0;
  EXPECT_FALSE(CryptEnumProvidersW(0, nullptr, 0, &type, nullptr, &cb));
  EXPECT_EQ(CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, u"My"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_BADDB);
  EXPECT_EQ(describeRegistryStatus(ERROR_BADDB), "registry database damaged or not a database");
  std::vector<std::u16string> names;
  // Depending on where the cut fell, the halved HKCU file may still open. Either the open fails
  // with BADDB or not found, or reading the value names fails afterwards.
  const LSTATUS s = k.open(HKEY_CURRENT_USER, u"Software\\Big");
  if (s == ERROR_SUCCESS) {
    EXPECT_NE(k.valueNames(names), ERROR_SUCCESS);
  } else {
    EXPECT_TRUE(s == ERROR_BADDB || s == ERROR_FILE_NOT_FOUND) << s;
  }
}

}  // namespace
