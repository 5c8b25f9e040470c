// PIN rules: retry counting, locking, unblocking, changing, the login a key operation needs,
// and counters that survive a killed process and concurrent processes.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/softskf/TokenFixture.h"

namespace softskf::test {
namespace {

// Filled by SKF_GetPINInfo: the configured number of tries, the tries left, and the token's
// default-PIN flag.
struct PinInfo {
  ULONG max = 0, remaining = 0;
  BOOL isDefault = 0;
};

// Type 1 is the user PIN and type 0 the administrator PIN, as the counts in these tests show. A
// failed call only records an EXPECT failure and returns zeros.
PinInfo pinInfo(const SkfApi& api, HAPPLICATION app, ULONG type) {
  PinInfo i;
  EXPECT_EQ(api.SKF_GetPINInfo(app, type, &i.max, &i.remaining, &i.isDefault), 0u);
  return i;
}

TEST_F(TokenTest, WrongPinsCountDownThenLockAndUnblockRestores) {
  HAPPLICATION app = openApp(connect());
  struct Step {
    const char* pin;
    ULONG code;
    ULONG retry;
  };
  // Each step gives a PIN, the code expected, and the tries left afterwards. Trace: 6 tries, one
  // wrong gives 5, the right PIN resets to 6, then wrong tries take it to 5, 4, 3. The empty PIN
  // leaves 3, further wrong tries give 2 and 1, and the last wrong try answers SAR_PIN_LOCKED
  // rather than SAR_PIN_INCORRECT.
  const Step steps[] = {
      {"00000000", SAR_PIN_INCORRECT, 5}, {kUserPin, 0, 6},  // a right PIN restores the count
      {"00000000", SAR_PIN_INCORRECT, 5}, {"00000001", SAR_PIN_INCORRECT, 4},
      {"00000002", SAR_PIN_INCORRECT, 3}, {"", SAR_PIN_LEN_RANGE, 3},  // refused before a try is spent
      {"00000003", SAR_PIN_INCORRECT, 2}, {"00000004", SAR_PIN_INCORRECT, 1},
      {"00000005", SAR_PIN_LOCKED, 0},    {kUserPin, SAR_PIN_LOCKED, 0},  // locked: even the right PIN
  };
  for (const Step& s : steps) {
    // 99 is a sentinel: a call that never writes the retry count fails the next expectation.
    ULONG retry = 99;
    EXPECT_EQ(verify(app, s.pin, &retry), s.code) << "PIN '" << s.pin << "'";
    EXPECT_EQ(retry, s.retry) << "PIN '" << s.pin << "'";
  }
  EXPECT_EQ(pinInfo(api_, app, 1).remaining, 0u);

  ULONG retry = 0;
  // A wrong administrator PIN spends one of its tries (10 → 9) and leaves the user PIN locked.
  EXPECT_EQ(api_.SKF_UnblockPIN(app, const_cast<char*>("99999999"), const_cast<char*>("22222222"), &retry),
            SAR_PIN_INCORRECT);
  EXPECT_EQ(retry, 9u);  // administrator tries: 10 by default
  // The right administrator PIN sets the user PIN to 22222222, and the administrator counter
  // returns to 10.
  EXPECT_EQ(api_.SKF_UnblockPIN(app, const_cast<char*>(kSoPin), const_cast<char*>("22222222"), &retry), 0u);
  EXPECT_EQ(pinInfo(api_, app, 0).remaining, 10u);
  // The old user PIN no longer works after the unblock. That costs one try, which the success with
  // the new PIN then restores to 6.
  EXPECT_EQ(verify(app, kUserPin, &retry), SAR_PIN_INCORRECT);
  EXPECT_EQ(verify(app, "22222222", &retry), 0u);
  EXPECT_EQ(retry, 6u);
  PinInfo user = pinInfo(api_, app, 1);
  // The unblock keeps the configured maximum of 6.
  EXPECT_EQ(user.max, 6u);
  EXPECT_EQ(user.remaining, 6u);
}

TEST_F(TokenTest, KeysStayUsableAfterUnblockAndChange) {
  DEVHANDLE dev = connect();
  HAPPLICATION app = login(dev);
  HCONTAINER c = sm2Container(app, "c1");
  std::vector<uint8_t> digest(32, 7);
  ECCSIGNATUREBLOB sig{};

  ULONG retry = 0;
  // The key pair of c1 was made under the first PIN. The PIN then changes twice, by SKF_ChangePIN
  // and by SKF_UnblockPIN, and the key must still sign.
  ASSERT_EQ(api_.SKF_ChangePIN(app, 1, const_cast<char*>(kUserPin), const_cast<char*>("33333333"), &retry), 0u);
  EXPECT_EQ(api_.SKF_ChangePIN(app, 1, const_cast<char*>("wrongpin"), const_cast<char*>("44444444"), &retry),
            SAR_PIN_INCORRECT);
  // A wrong old PIN to SKF_ChangePIN spends a user try like SKF_VerifyPIN does.
  EXPECT_EQ(retry, 5u);
  ASSERT_EQ(api_.SKF_UnblockPIN(app, const_cast<char*>(kSoPin), const_cast<char*>("55555555"), &retry), 0u);

  // A separate connection logs in with the unblocked PIN, so the signature below does not depend
  // on the first session's login.
  HAPPLICATION fresh = login(connect(), "55555555");
  HCONTAINER same = nullptr;
  ASSERT_EQ(api_.SKF_OpenContainer(fresh, const_cast<char*>("c1"), &same), 0u);
  EXPECT_EQ(api_.SKF_ECCSignData(same, digest.data(), 32, &sig), 0u);
  (void)c;
}

TEST_F(TokenTest, KeyOperationsNeedTheUserLogin) {
  DEVHANDLE dev = connect();
  HAPPLICATION app = login(dev);
  HCONTAINER c = sm2Container(app, "c1");
  // Drops the login while the container handle stays open.
  ASSERT_EQ(api_.SKF_ClearSecureState(app), 0u);

  std::vector<uint8_t> digest(32, 3);
  ECCSIGNATUREBLOB sig{};
  ECCPUBLICKEYBLOB pub{};
  // Minimal DER bytes. The login check answers before any use of their content.
  uint8_t cert[3] = {0x30, 0x01, 0x00};
  HCONTAINER other = nullptr;
  EXPECT_EQ(api_.SKF_ECCSignData(c, digest.data(), 32, &sig), SAR_USER_NOT_LOGGED_IN);
  EXPECT_EQ(api_.SKF_GenECCKeyPair(c, SGD_SM2_1, &pub), SAR_USER_NOT_LOGGED_IN);
  EXPECT_EQ(api_.SKF_ImportCertificate(c, 1, cert, sizeof cert), SAR_USER_NOT_LOGGED_IN);
  EXPECT_EQ(api_.SKF_CreateContainer(app, const_cast<char*>("c2"), &other), SAR_USER_NOT_LOGGED_IN);
  // Reading public parts needs no PIN.
  ULONG len = 0;
  // A null buffer asks only for the length. 132 bytes are the 4-byte bit length plus 64-byte X and
  // Y fields.
  EXPECT_EQ(api_.SKF_ExportPublicKey(c, 1, nullptr, &len), 0u);
  EXPECT_EQ(len, 132u);
  // A failed verification does not log in.
  ULONG retry = 0;
  EXPECT_EQ(verify(app, "00000000", &retry), SAR_PIN_INCORRECT);
  EXPECT_EQ(api_.SKF_ECCSignData(c, digest.data(), 32, &sig), SAR_USER_NOT_LOGGED_IN);
}

// A process killed while the PIN is being compared must not get its try back.
TEST(SkfPinCounter, KilledVerificationStillSpendsATry) {
  sigvale::test::TempProfile profile;
  // 2000000 key-derivation iterations make a verification slow enough to be killed mid-way.
  makeToken("slow", "SN-SLOW", kUserPin, kSoPin, 6, 2000000);
  const SkfApi& api = skf();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    DEVHANDLE dev = nullptr;
    HAPPLICATION app = nullptr;
    ULONG retry = 0;
    api.SKF_ConnectDev(const_cast<char*>("slow"), &dev);
    api.SKF_OpenApplication(dev, const_cast<char*>(kApp), &app);
    api.SKF_VerifyPIN(app, 1, const_cast<char*>("00000000"), &retry);
    // _exit skips the test framework's and static destructors in the child.
    _exit(0);
  }
  usleep(150 * 1000);  // well inside the key derivation of the slow token
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  // If the child finished before the kill, the test would prove nothing, so that outcome fails
  // instead of passing.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the verification ended before it could be interrupted";

  std::string out;
  ASSERT_EQ(runTool({"show", "--token", "slow"}, &out), 0);
  // 5 of 6 means the try was recorded before the slow comparison ran.
  EXPECT_NE(out.find("user PIN: 5/6"), std::string::npos) << out;
}

// Two processes spending tries at once: no try is lost to a lost update.
TEST_F(TokenTest, ConcurrentProcessesShareOneCounterAndOneToken) {
  const SkfApi& api = api_;
  // Each failing step returns its own exit code, 10 to 14, so the parent's exit-status check shows
  // where a worker stopped.
  auto worker = [&](int id) {
    DEVHANDLE dev = nullptr;
    HAPPLICATION app = nullptr;
    HCONTAINER c = nullptr;
    ULONG retry = 0;
    if (api.SKF_ConnectDev(const_cast<char*>("tokA"), &dev) || api.SKF_OpenApplication(dev, const_cast<char*>(kApp), &app))
      return 10;
    for (int i = 0; i < 2; ++i)
      if (api.SKF_VerifyPIN(app, 1, const_cast<char*>("00000000"), &retry) != SAR_PIN_INCORRECT) return 11;
    if (api.SKF_VerifyPIN(app, 1, const_cast<char*>(kUserPin), &retry)) return 12;
    std::string name = "worker" + std::to_string(id);
    if (api.SKF_CreateContainer(app, name.data(), &c)) return 13;
    ECCPUBLICKEYBLOB pub{};
    if (api.SKF_GenECCKeyPair(c, SGD_SM2_1, &pub)) return 14;
    return 0;
  };
  // Both spend their wrong tries before either logs in: hold them at a pipe.
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  pid_t pids[2];
  for (int i = 0; i < 2; ++i) {
    pids[i] = fork();
    ASSERT_GE(pids[i], 0);
    if (pids[i] == 0) {
      char b;
      close(gate[1]);
      // Each child blocks until it reads one byte of the two the parent writes, so both start
      // their wrong tries together.
      if (read(gate[0], &b, 1) != 1) _exit(9);
      DEVHANDLE dev = nullptr;
      HAPPLICATION app = nullptr;
      ULONG retry = 0;
      api.SKF_ConnectDev(const_cast<char*>("tokA"), &dev);
      api.SKF_OpenApplication(dev, const_cast<char*>(kApp), &app);
      // Two wrong tries per child.
      for (int k = 0; k < 2; ++k) api.SKF_VerifyPIN(app, 1, const_cast<char*>("00000000"), &retry);
      _exit(0);
    }
  }
  close(gate[0]);
  ASSERT_EQ(write(gate[1], "xx", 2), 2);
  close(gate[1]);
  for (pid_t p : pids) {
    int status = 0;
    waitpid(p, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  HAPPLICATION app = openApp(connect());
  // 6 − 2 × 2: both children's tries are counted, with no lost update.
  EXPECT_EQ(pinInfo(api_, app, 1).remaining, 2u);  // 6 - 2 x 2

  // Then both log in and write containers at once: both containers survive.
  ULONG retry = 0;
  // The right PIN resets the counter to 6. Without this, the workers' four wrong tries against the
  // remaining 2 would lock the PIN.
  ASSERT_EQ(verify(app, kUserPin, &retry), 0u);
  for (int i = 0; i < 2; ++i) {
    pids[i] = fork();
    ASSERT_GE(pids[i], 0);
    // Each child reports the worker's result as its exit status.
    if (pids[i] == 0) _exit(worker(i));
  }
  for (pid_t p : pids) {
    int status = 0;
    waitpid(p, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  std::vector<char> cs = twoCall([&](char* b, ULONG* n) { return api_.SKF_EnumContainer(app, b, n); });
  std::vector<std::string> names = splitNames(cs);
  // The two workers create their containers in an unpredictable order, so the names are sorted
  // before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"worker0", "worker1"}));
}

}  // namespace
}  // namespace softskf::test
