// Provider registrations, enumeration, containers, PINs.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "platform/crypto/Csp.h"
#include "platform/crypto/Providers.h"
#include "platform/text/Utf.h"
#include "tests/platform/CryptoHelpers.h"

namespace sigvale::test {
namespace {

// One enumeration result: the provider name without its terminator, and its numeric type.
struct Listed {
  std::u16string name;
  DWORD type;
};

// Enumerates like the key store does: NTE_FAIL skips an index, anything else ends the walk.
std::vector<Listed> listProviders(DWORD* endError, int* skipped = nullptr) {
  std::vector<Listed> out;
  // The loop has no bound of its own. It ends on the first error other than NTE_FAIL, whose code
  // is stored in *endError.
  for (DWORD i = 0;; ++i) {
    DWORD type = 0, cb = 0;
    // The first call passes a null buffer to learn only the size; cb comes back in bytes,
    // including the UTF-16 terminator.
    if (!CryptEnumProvidersW(i, nullptr, 0, &type, nullptr, &cb)) {
      if (GetLastError() == NTE_FAIL) {
        if (skipped) ++*skipped;
        continue;
      }
      *endError = GetLastError();
      return out;
    }
    // cb / 2 converts bytes to char16_t units. For example, a 10-character name reports cb = 22,
    // giving 11 units, and the resize to 10 drops the terminator.
    std::u16string name(cb / 2, u'\0');
    // EXPECT rather than ASSERT, because gtest's ASSERT only works in functions returning void.
    EXPECT_TRUE(CryptEnumProvidersW(i, nullptr, 0, &type, name.data(), &cb));
    name.resize(cb / 2 - 1);
    out.push_back({name, type});
  }
}

// A fresh profile lists exactly the five built-in registrations, and the walk ends with
// ERROR_NO_MORE_ITEMS.
TEST_F(CryptoTest, NewProfileHasTheBuiltInProvidersOnly) {
  DWORD end = 0;
  const auto listed = listProviders(&end);
  EXPECT_EQ(end, ERROR_NO_MORE_ITEMS);
  ASSERT_EQ(listed.size(), 5u);
  // Registry order: names sorted without regard to case.
  EXPECT_EQ(listed[0].name, u"Microsoft Base Cryptographic Provider v1.0");
  EXPECT_EQ(listed[1].name, u"Microsoft Enhanced Cryptographic Provider v1.0");
  EXPECT_EQ(listed[2].name, u"Microsoft Enhanced RSA and AES Cryptographic Provider");
  EXPECT_EQ(listed[2].type, PROV_RSA_AES);
  EXPECT_EQ(listed[3].name, u"Microsoft Strong Cryptographic Provider");
  EXPECT_EQ(listed[4].name, u"Sigvale SM2 Software Cryptographic Provider v1.0");
  // Every built-in except index 2 has type PROV_RSA_FULL; index 2 was checked above for
  // PROV_RSA_AES.
  for (const auto& l : {listed[0], listed[1], listed[3], listed[4]}) EXPECT_EQ(l.type, PROV_RSA_FULL);

  // A small name buffer is refused with the size needed.
  DWORD cb = 4, type = 0;
  char16_t small[2];
  EXPECT_FALSE(CryptEnumProvidersW(0, nullptr, 0, &type, small, &cb));
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
  // The size needed is (characters + terminator) * 2 bytes, the same figure listProviders receives
  // from its first call.
  EXPECT_EQ(cb, (listed[0].name.size() + 1) * 2);

  // An unregistered default stays away.
  ASSERT_EQ(unregisterProvider(u"Microsoft Strong Cryptographic Provider"), ERROR_SUCCESS);
  registryCloseDatabases();
  // After the removal and registryCloseDatabases, the listing must drop from 5 to 4 entries.
  EXPECT_EQ(listProviders(&end).size(), 4u);
}

// Registers the vendor providers that are not tokens, then sets one entry's Type to a string.
// Enumeration must skip only that index, with NTE_FAIL, and carry on; acquiring the damaged
// provider must fail.
TEST_F(CryptoTest, DamagedEntryFailsOnlyItsIndex) {
  for (const auto& p : namedVendorProviders()) {
    if (p.engine != EngineKind::Token) ASSERT_EQ(registerProvider(p), ERROR_SUCCESS);
  }
  RegKey k;
  ASSERT_EQ(k.create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider\\Brannock CSP for TWCX V5.0"),
            ERROR_SUCCESS);
  ASSERT_EQ(k.setString(u"Type", u"not a number"), ERROR_SUCCESS);
  DWORD end = 0;
  int skipped = 0;
  const auto listed = listProviders(&end, &skipped);
  EXPECT_EQ(end, ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(skipped, 1);
  EXPECT_EQ(listed.size(), 7u);  // five built-in and two Tessaline
  Prov p;
  EXPECT_FALSE(p.acquire(nullptr, u"Brannock CSP for TWCX V5.0", CRYPT_VERIFYCONTEXT));
}

// Walks a container's lifecycle: opening it while missing, creating it, duplicate and mismatched
// acquires, keys, listing and deletion, checking the exact error code of each refusal.
TEST_F(CryptoTest, ContainersCreateOpenDelete) {
  Prov p;
  EXPECT_FALSE(p.acquire(u"c1", kRsaProv, 0));
  EXPECT_EQ(GetLastError(), NTE_BAD_KEYSET);
  ASSERT_TRUE(p.acquire(u"c1", kRsaProv, CRYPT_NEWKEYSET));
  Prov again;
  EXPECT_FALSE(again.acquire(u"C1", kRsaProv, CRYPT_NEWKEYSET));  // names compare without case
  EXPECT_EQ(GetLastError(), NTE_EXISTS);
  // Asking for PROV_RSA_AES from this provider fails with NTE_PROV_TYPE_NO_MATCH.
  EXPECT_FALSE(again.acquire(u"c1", kRsaProv, 0, PROV_RSA_AES));
  EXPECT_EQ(GetLastError(), NTE_PROV_TYPE_NO_MATCH);
  EXPECT_FALSE(again.acquire(u"c1", u"No Such Provider", 0));
  EXPECT_EQ(GetLastError(), NTE_KEYSET_NOT_DEF);
  EXPECT_FALSE(again.acquire(u"c1", kRsaProv, 1));  // not a flag of this call
  EXPECT_EQ(GetLastError(), NTE_BAD_FLAGS);

  Key k;
  EXPECT_FALSE(CryptGetUserKey(p.h, AT_SIGNATURE, &k.h));
  EXPECT_EQ(GetLastError(), NTE_NO_KEY);
  // The key length goes in the upper 16 bits of the flags: 1024u << 16 asks for 1024 bits, and 0
  // takes the provider's default.
  ASSERT_TRUE(CryptGenKey(p.h, CALG_RSA_KEYX, 1024u << 16, &k.h));
  Key sig;
  EXPECT_FALSE(CryptGetUserKey(p.h, AT_SIGNATURE, &sig.h));  // only an exchange key
  EXPECT_EQ(GetLastError(), NTE_NO_KEY);
  DWORD alg = 0, cb = 4;
  ASSERT_TRUE(CryptGetKeyParam(k.h, KP_ALGID, reinterpret_cast<BYTE*>(&alg), &cb, 0));
  EXPECT_EQ(alg, CALG_RSA_KEYX);
  EXPECT_FALSE(CryptGenKey(p.h, CALG_SM2_SIGN, 0, &sig.h));
  EXPECT_EQ(GetLastError(), NTE_BAD_ALGID);
  // A 512-bit signature key is refused as NTE_BAD_FLAGS, because the length is part of the flags
  // word.
  EXPECT_FALSE(CryptGenKey(p.h, CALG_RSA_SIGN, 512u << 16, &sig.h));
  EXPECT_EQ(GetLastError(), NTE_BAD_FLAGS);

  // Containers are listed per provider.
  Prov other;
  ASSERT_TRUE(other.acquire(u"c2", kRsaProv, CRYPT_NEWKEYSET));
  std::vector<std::string> names;
  // CRYPT_FIRST restarts the listing on the first call; later calls pass 0 to continue until
  // ERROR_NO_MORE_ITEMS.
  for (DWORD flags = CRYPT_FIRST;; flags = 0) {
    char buf[300];
    DWORD n = sizeof buf;
    // The listing goes through p, yet it includes c2, created through other: it covers all of the
    // provider's containers, not just the handle's own.
    if (!CryptGetProvParam(p.h, PP_ENUMCONTAINERS, reinterpret_cast<BYTE*>(buf), &n, flags)) {
      EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
      break;
    }
    names.emplace_back(buf);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"c1", "c2"}));

  // Starts at 1, so the check below proves that a successful delete writes 0 into the handle.
  HCRYPTPROV gone = 1;
  ASSERT_TRUE(CryptAcquireContextW(&gone, u"c1", kRsaProv, PROV_RSA_FULL, CRYPT_DELETEKEYSET));
  EXPECT_EQ(gone, 0u);
  EXPECT_FALSE(again.acquire(u"c1", kRsaProv, 0));
  EXPECT_FALSE(CryptAcquireContextW(&gone, u"c1", kRsaProv, PROV_RSA_FULL, CRYPT_DELETEKEYSET));
  EXPECT_EQ(GetLastError(), NTE_BAD_KEYSET);
  // A key handle of a deleted container still works in memory, the container is gone.
  DWORD len = 0;
  EXPECT_TRUE(CryptExportKey(k.h, 0, PUBLICKEYBLOB, 0, nullptr, &len));
  // 148 bytes is an 8-byte header, a 12-byte RSA public key header and a 128-byte modulus for 1024
  // bits.
  EXPECT_EQ(len, 148u);
}

// Names with quotes, backslashes, percent signs, control characters, non-ASCII text and SQL-like
// text must each be created, listed in their exact UTF-8 form, and reopened with their key.
TEST_F(CryptoTest, AwkwardContainerNamesRoundTrip) {
  const std::u16string names[] = {
      u"quote ' \" and \\ backslash", u"\\\\.\\Reader 1\\Container", u"percent %5C and %25", u"tab\tbell\x07",
      u"\u4e2d\u6587 \u00c4", u"'); DROP TABLE keys; --",
  };
  for (const auto& name : names) {
    Prov p;
    ASSERT_TRUE(p.acquire(name.c_str(), kSm2Prov, CRYPT_NEWKEYSET));
    Key k;
    ASSERT_TRUE(CryptGenKey(p.h, AT_SIGNATURE, 0, &k.h));
  }
  Prov v;
  ASSERT_TRUE(v.acquire(nullptr, kSm2Prov, CRYPT_VERIFYCONTEXT));
  std::vector<std::string> listed;
  for (DWORD flags = CRYPT_FIRST;; flags = 0) {
    char buf[600];
    DWORD n = sizeof buf;
    // 600 bytes leaves room for the UTF-8 forms of the longer names; any failure ends the listing.
    if (!CryptGetProvParam(v.h, PP_ENUMCONTAINERS, reinterpret_cast<BYTE*>(buf), &n, flags)) break;
    listed.emplace_back(buf);
  }
  EXPECT_EQ(listed.size(), std::size(names));
  for (const auto& name : names) {
    // Listed names are compared in UTF-8, so each expected name is converted with toU8 first.
    EXPECT_NE(std::find(listed.begin(), listed.end(), sigvale::text::toU8(name)), listed.end()) << sigvale::text::toU8(name);
    Prov p;
    ASSERT_TRUE(p.acquire(name.c_str(), kSm2Prov, 0)) << sigvale::text::toU8(name);
    Key k;
    EXPECT_TRUE(CryptGetUserKey(p.h, AT_SIGNATURE, &k.h));
  }
  Prov other;
  // This is how the %5C and %25 name would read if those sequences were decoded on the way back,
  // so opening it must fail.
  EXPECT_FALSE(other.acquire(u"percent \\ and %", kSm2Prov, 0));  // the escapes do not collide
}

// Arbitrary handle values are refused with the error matching each handle kind: provider, key,
// hash.
TEST_F(CryptoTest, StaleHandlesAreRefused) {
  HCRYPTKEY key = 0;
  EXPECT_FALSE(CryptGenKey(12345, CALG_RSA_SIGN, 0, &key));
  EXPECT_EQ(GetLastError(), NTE_BAD_UID);
  EXPECT_FALSE(CryptDestroyKey(777));
  EXPECT_EQ(GetLastError(), NTE_BAD_KEY);
  EXPECT_FALSE(CryptHashData(999, nullptr, 0, 0));
  EXPECT_EQ(GetLastError(), NTE_BAD_HASH);
  Prov p;
  ASSERT_TRUE(p.acquire(nullptr, kRsaProv, CRYPT_VERIFYCONTEXT));
  const HCRYPTPROV h = p.h;
  ASSERT_TRUE(CryptReleaseContext(h, 0));
  // Zeroed after the manual release so p no longer holds the released handle; a second release of
  // the same value must fail.
  p.h = 0;
  EXPECT_FALSE(CryptReleaseContext(h, 0));
}

// With no PIN set, any PIN is accepted. Once setProviderPin stores one, signing needs
// authentication first, a wrong PIN is refused, and the right PIN given on the key enables
// signing.
TEST_F(CryptoTest, ProviderPinIsChecked) {
  ProviderInfo clid;
  clid.name = u"clid";
  clid.type = PROV_RSA_FULL;
  clid.imagePath = u"builtin:rsa";
  Prov p;
  EXPECT_FALSE(p.acquire(nullptr, u"clid", CRYPT_VERIFYCONTEXT));
  ASSERT_EQ(registerProvider(clid), ERROR_SUCCESS);
  ASSERT_TRUE(p.acquire(nullptr, u"clid", CRYPT_VERIFYCONTEXT));
  const BYTE anyPin[] = "1234";
  EXPECT_TRUE(CryptSetProvParam(p.h, PP_SIGNATURE_PIN, anyPin, 0));  // no PIN set: accepted

  ASSERT_EQ(setProviderPin(u"clid", "s3cret-pin"), ERROR_SUCCESS);
  Prov c;
  ASSERT_TRUE(c.acquire(u"pinned", u"clid", CRYPT_NEWKEYSET));
  Key k;
  ASSERT_TRUE(CryptGenKey(c.h, AT_SIGNATURE, 0, &k.h));
  // Before any PIN is given, signData yields an empty result with SCARD_W_CARD_NOT_AUTHENTICATED.
  EXPECT_TRUE(signData(c.h, CALG_SHA1, bytesOf("x"), AT_SIGNATURE).empty());
  EXPECT_EQ(GetLastError(), SCARD_W_CARD_NOT_AUTHENTICATED);
  EXPECT_FALSE(CryptSetProvParam(c.h, PP_SIGNATURE_PIN, anyPin, 0));
  EXPECT_EQ(GetLastError(), SCARD_W_WRONG_CHV);
  const BYTE pin[] = "s3cret-pin";
  // The correct PIN is given through KP_SIGNATURE_PIN on the key, not on the provider.
  EXPECT_TRUE(CryptSetKeyParam(k.h, KP_SIGNATURE_PIN, pin, 0));
  EXPECT_FALSE(signData(c.h, CALG_SHA1, bytesOf("x"), AT_SIGNATURE).empty());
  // The PIN is kept only as a salted digest.
  EXPECT_TRUE(filesContaining(profile.root(), bytesOf("s3cret-pin")).empty());
}

// Forks three workers that each try all twelve names with CRYPT_NEWKEYSET. An exit status below
// 100 is the number of containers that worker created; 100 and 101 mark a failed key generation or
// an unexpected error.
TEST_F(CryptoTest, ConcurrentProcessesCreateDistinctContainers) {
  constexpr int kProcs = 3, kEach = 4;
  // Every process tries every name once: each name is created exactly once overall.
  std::vector<pid_t> pids;
  for (int w = 0; w < kProcs; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int created = 0;
      for (int i = 0; i < kEach * kProcs; ++i) {
        HCRYPTPROV h = 0;
        // u'a' + i gives the one-letter suffixes a through l for i from 0 to 11.
        const std::u16string name = u"n" + std::u16string(1, static_cast<char16_t>(u'a' + i));
        if (CryptAcquireContextW(&h, name.c_str(), kSm2Prov, PROV_RSA_FULL, CRYPT_NEWKEYSET)) {
          HCRYPTKEY k = 0;
          if (!CryptGenKey(h, CALG_SM2_SIGN, 0, &k)) _exit(100);
          CryptDestroyKey(k);
          CryptReleaseContext(h, 0);
          ++created;
        } else if (GetLastError() != NTE_EXISTS) {
          _exit(101);
        }
      }
      // _exit skips atexit handlers and the test framework's teardown in the child. The count is
      // at most 12, well within an exit status.
      _exit(created);
    }
    pids.push_back(pid);
  }
  int total = 0;
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // Statuses of 100 and above are error codes from the child, not counts.
    ASSERT_LT(WEXITSTATUS(status), 100);
    total += WEXITSTATUS(status);
  }
  // The 12 names together must have been created exactly once across all workers.
  EXPECT_EQ(total, kEach * kProcs);
  // Every name must open and hold a signature key, so no creation was left half done.
  for (int i = 0; i < kEach * kProcs; ++i) {
    Prov p;
    const std::u16string name = u"n" + std::u16string(1, static_cast<char16_t>(u'a' + i));
    ASSERT_TRUE(p.acquire(name.c_str(), kSm2Prov, 0));
    Key k;
    EXPECT_TRUE(CryptGetUserKey(p.h, AT_SIGNATURE, &k.h));
  }
}

// A token provider registered by hand with SKFImagePath is read back case-insensitively. It is
// refused while no token factory is installed and is routed through setTokenCspFactory once one
// is.
TEST_F(CryptoTest, TokenProvidersGoToTheTokenSlot) {
  // Registered by hand with the older value name, as some vendors write it.
  RegKey k;
  ASSERT_EQ(k.create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider\\QUILLON KeyNG CSP For Norka V2.0"),
            ERROR_SUCCESS);
  ASSERT_EQ(k.setDword(u"Type", PROV_RSA_FULL), ERROR_SUCCESS);
  ASSERT_EQ(k.setString(u"SKFImagePath", u"/opt/token/libsoftskf.so"), ERROR_SUCCESS);
  ProviderInfo info;
  // An all-lowercase lookup still finds the entry and returns the stored spelling.
  ASSERT_EQ(readProvider(u"quillon keyng csp for norka v2.0", info), ERROR_SUCCESS);
  EXPECT_EQ(info.name, u"QUILLON KeyNG CSP For Norka V2.0");  // the registration's spelling
  EXPECT_EQ(info.engine, EngineKind::Token);
  EXPECT_EQ(info.skfImagePath, u"/opt/token/libsoftskf.so");

  Prov p;
  EXPECT_FALSE(p.acquire(nullptr, info.name.c_str(), CRYPT_VERIFYCONTEXT));
  EXPECT_EQ(GetLastError(), NTE_PROVIDER_DLL_FAIL);  // no token engine installed
  std::u16string seenPath;
  // The factory receives the ProviderInfo read from the registration, which is how skfImagePath
  // reaches it.
  setTokenCspFactory([&seenPath](const ProviderInfo& prov, const char16_t* container, DWORD flags,
                                 std::unique_ptr<ICspSession>& out) {
    seenPath = prov.skfImagePath;
    ProviderInfo soft = prov;  // stands in for the token: the SM2 software engine
    soft.engine = EngineKind::Sm2;
    return acquireSoftCsp(soft, container, flags, out);
  });
  ASSERT_TRUE(p.acquire(u"on-token", info.name.c_str(), CRYPT_NEWKEYSET));
  EXPECT_EQ(seenPath, u"/opt/token/libsoftskf.so");
  Key key;
  EXPECT_TRUE(CryptGenKey(p.h, CALG_SM2_KEYX, 0, &key.h));
  // Clears the factory so later tests see no token engine; the lambda captures seenPath, which is
  // local to this test, by reference.
  setTokenCspFactory(nullptr);
}

}  // namespace
}  // namespace sigvale::test
