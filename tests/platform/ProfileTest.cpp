/*
 * Tests where the profile root lies and how private its contents are kept. profileRootPath takes
 * SIGVALE_HOME first, then XDG_DATA_HOME/sigvale, then HOME/.local/share/sigvale. profileRoot also
 * creates the root, or tightens an existing one, to mode 0700. The first crypto key set makes
 * registry and crypto folders at 0700 and the master key and database files at 0600, and
 * writePrivateFile keeps 0600 across replacement. EnvVar scopes each environment change so no test
 * leaks its settings.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/crypto/CryptoApi.h"
#include "platform/crypto/KeySeal.h"
#include "platform/profile/Profile.h"
#include "platform/registry/Registry.h"
#include "tests/support/TempProfile.h"

using namespace sigvale::platform;

namespace {

mode_t modeOf(const std::string& path) {
  struct stat st {};
  // Keeps only the permission bits (07777 drops the file type) and gives 0 for a missing path,
  // which matches no expected mode.
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Sets or clears an environment variable for one scope.
struct EnvVar {
  std::string name, old;
  bool had;
  // Saves whether and how the variable was set, so the destructor restores exactly that state. A
  // null value means unset.
  EnvVar(const char* n, const char* value) : name(n) {
    const char* o = std::getenv(n);
    had = o != nullptr;
    if (had) old = o;
    if (value) {
      setenv(n, value, 1);
    } else {
      unsetenv(n);
    }
  }
  ~EnvVar() {
    if (had) {
      setenv(name.c_str(), old.c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
};

TEST(Profile, RootFollowsTheEnvironmentInOrder) {
  sigvale::test::TempProfile profile;
  EXPECT_EQ(profileRootPath(), profile.root());
  {
    // SIGVALE_HOME must be cleared before XDG_DATA_HOME is consulted, and clearing XDG_DATA_HOME
    // next leaves HOME as the only source. The EnvVars are destroyed in reverse order, restoring
    // HOME, XDG_DATA_HOME and SIGVALE_HOME.
    EnvVar home("SIGVALE_HOME", nullptr);
    EnvVar xdg("XDG_DATA_HOME", (profile.root() + "/xdg").c_str());
    EXPECT_EQ(profileRootPath(), profile.root() + "/xdg/sigvale");
    EnvVar noXdg("XDG_DATA_HOME", nullptr);
    EnvVar user("HOME", (profile.root() + "/home").c_str());
    EXPECT_EQ(profileRootPath(), profile.root() + "/home/.local/share/sigvale");
    EXPECT_EQ(profileRoot(), profile.root() + "/home/.local/share/sigvale");  // made on first use
    EXPECT_EQ(modeOf(profileRootPath()), 0700u);
  }
}

TEST(Profile, AnExistingRootIsTightenedWhenOpened) {
  sigvale::test::TempProfile profile;
  const std::string older = profile.root() + "/older";
  ASSERT_EQ(mkdir(older.c_str(), 0755), 0);
  chmod(older.c_str(), 0755);
  EnvVar home("SIGVALE_HOME", older.c_str());
  EXPECT_EQ(profileRoot(), older);
  EXPECT_EQ(modeOf(older), 0700u);
}

TEST(Profile, StateIsPrivateToTheUser) {
  sigvale::test::TempProfile profile;
  const std::string fresh = profile.root() + "/fresh";
  EnvVar home("SIGVALE_HOME", fresh.c_str());
  // Creating a key set and generating a key are the first writes under the fresh root, so they
  // create the registry and crypto folders and the master key.
  HCRYPTPROV h = 0, k = 0;
  ASSERT_TRUE(CryptAcquireContextW(&h, u"c", u"Sigvale SM2 Software Cryptographic Provider v1.0", PROV_RSA_FULL,
                                   CRYPT_NEWKEYSET));
  ASSERT_TRUE(CryptGenKey(h, AT_SIGNATURE, 0, &k));
  CryptDestroyKey(k);
  CryptReleaseContext(h, 0);
  EXPECT_EQ(modeOf(fresh), 0700u);
  EXPECT_EQ(modeOf(fresh + "/registry"), 0700u);
  EXPECT_EQ(modeOf(fresh + "/crypto"), 0700u);
  EXPECT_EQ(modeOf(masterKeyPath()), 0600u);
  for (const char* f : {"/registry/HKLM.db", "/registry/HKCU.db", "/registry/HKCU.db-wal"}) {
    EXPECT_EQ(modeOf(fresh + f), 0600u) << f;
  }
  registryCloseDatabases();
  // Replacing a file keeps it private and never shows a half-written one.
  ASSERT_TRUE(writePrivateFile(fresh + "/x", "one"));
  ASSERT_TRUE(writePrivateFile(fresh + "/x", "two"));
  std::string back;
  ASSERT_TRUE(readWholeFile(fresh + "/x", back));
  EXPECT_EQ(back, "two");
  EXPECT_EQ(modeOf(fresh + "/x"), 0600u);
}

}  // namespace
