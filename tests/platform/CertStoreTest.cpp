/*
 * Exercises the current-user system certificate stores. It covers the add dispositions, the
 * key-provider property, enumeration order, read-only handles, malformed input and several
 * processes adding at once. The fixture supplies a temporary profile and two generated
 * certificates, and TearDown closes the registry databases after each test. listStore reopens a
 * store read-only and snapshots every entry. withKey builds a free-standing context with a key
 * link for the tests to add.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/certstore/CertBlob.h"
#include "platform/certstore/CertStore.h"
#include "platform/registry/Registry.h"
#include "tests/platform/TestCerts.h"
#include "tests/support/TempProfile.h"

using namespace sigvale::platform;

namespace {

constexpr DWORD kWrite = CERT_SYSTEM_STORE_CURRENT_USER;
constexpr DWORD kRead = CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_READONLY_FLAG;

// Returns null when the store cannot be opened, which the bad-name checks rely on.
HCERTSTORE openStore(const char16_t* name, DWORD flags) {
  return CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, flags, name);
}

// One enumerated certificate: its DER and, when hasKey is true, the fields of its key-provider
// property.
struct Listed {
  std::vector<uint8_t> der;
  bool hasKey = false;
  std::u16string container, provider;
  DWORD provType = 0, keySpec = 0;
};

std::vector<Listed> listStore(const char16_t* name) {
  std::vector<Listed> out;
  HCERTSTORE s = openStore(name, kRead);
  EXPECT_NE(s, nullptr);
  // Each call passes the previous context back, so the loop advances until enumeration returns
  // null.
  for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(s, nullptr); c; c = CertEnumCertificatesInStore(s, c)) {
    Listed l;
    l.der.assign(c->pbCertEncoded, c->pbCertEncoded + c->cbCertEncoded);
    DWORD cb = 0;
    // The first call only asks for the size. A certificate without the property must fail with
    // CRYPT_E_NOT_FOUND.
    if (CertGetCertificateContextProperty(c, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &cb)) {
      // Rounding the size up to whole uint64_t words gives an 8-byte aligned buffer for the
      // CRYPT_KEY_PROV_INFO cast; 41 bytes become 6 words.
      std::vector<uint64_t> buf((cb + 7) / 8);
      EXPECT_TRUE(CertGetCertificateContextProperty(c, CERT_KEY_PROV_INFO_PROP_ID, buf.data(), &cb));
      const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buf.data());
      l.hasKey = true;
      l.container = info->pwszContainerName;
      l.provider = info->pwszProvName;
      l.provType = info->dwProvType;
      l.keySpec = info->dwKeySpec;
    } else {
      EXPECT_EQ(GetLastError(), CRYPT_E_NOT_FOUND);
    }
    out.push_back(std::move(l));
  }
  EXPECT_TRUE(CertCloseStore(s, 0));
  return out;
}

// Returns a new context that carries a key-provider property; the caller frees it.
PCCERT_CONTEXT withKey(const std::vector<uint8_t>& der, const char16_t* container, DWORD keySpec) {
  PCCERT_CONTEXT c = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
  CRYPT_KEY_PROV_INFO info{};
  // info points into these locals, which stay alive until the set call below returns.
  std::u16string cont(container), prov(u"Microsoft Enhanced Cryptographic Provider v1.0");
  info.pwszContainerName = cont.data();
  info.pwszProvName = prov.data();
  info.dwProvType = 1;
  info.dwKeySpec = keySpec;
  EXPECT_TRUE(CertSetCertificateContextProperty(c, CERT_KEY_PROV_INFO_PROP_ID, CERT_STORE_NO_CRYPT_RELEASE_FLAG, &info));
  return c;
}

class CertStoreTest : public ::testing::Test {
 protected:
  sigvale::test::TempProfile profile;
  std::vector<uint8_t> a = sigvale::test::makeCertificate("Alice \u00e9", 1);
  std::vector<uint8_t> b = sigvale::test::makeCertificate("Bob", 2);
  // Runs after every test, so no open registry database carries into the next one.
  void TearDown() override { registryCloseDatabases(); }
};

TEST_F(CertStoreTest, AddListAndKeyLinkRoundTrip) {
  HCERTSTORE s = openStore(u"My", kWrite);
  ASSERT_NE(s, nullptr);
  PCCERT_CONTEXT ca = withKey(a, u"0f8a3c2e-1111-4e4e-9a9a-000000000001", 2);
  ASSERT_TRUE(CertAddCertificateContextToStore(s, ca, CERT_STORE_ADD_REPLACE_EXISTING, nullptr));
  CertFreeCertificateContext(ca);
  // b goes in without a key property, so the listing can tell linked and unlinked entries apart.
  ASSERT_TRUE(CertAddEncodedCertificateToStore(s, X509_ASN_ENCODING, b.data(), static_cast<DWORD>(b.size()),
                                               CERT_STORE_ADD_USE_EXISTING, nullptr));
  CertCloseStore(s, 0);

  const auto listed = listStore(u"my");  // store names are case-insensitive
  ASSERT_EQ(listed.size(), 2u);
  const auto withA = std::find_if(listed.begin(), listed.end(), [&](const Listed& l) { return l.der == a; });
  const auto withB = std::find_if(listed.begin(), listed.end(), [&](const Listed& l) { return l.der == b; });
  ASSERT_NE(withA, listed.end());
  ASSERT_NE(withB, listed.end());
  EXPECT_TRUE(withA->hasKey);
  EXPECT_EQ(withA->container, u"0f8a3c2e-1111-4e4e-9a9a-000000000001");
  EXPECT_EQ(withA->provider, u"Microsoft Enhanced Cryptographic Provider v1.0");
  EXPECT_EQ(withA->provType, 1u);
  EXPECT_EQ(withA->keySpec, 2u);
  EXPECT_FALSE(withB->hasKey);
  // Enumeration follows the thumbprint order, the same every time.
  const bool aFirst = thumbprintHex(sha1Thumbprint(a)) < thumbprintHex(sha1Thumbprint(b));
  EXPECT_EQ(listed[0].der, aFirst ? a : b);
  EXPECT_TRUE(listStore(u"Root").empty());  // other stores are apart
}

TEST_F(CertStoreTest, DispositionsDecideWhichCopyStays) {
  HCERTSTORE s = openStore(u"My", kWrite);
  PCCERT_CONTEXT first = withKey(a, u"first", 2);
  PCCERT_CONTEXT second = withKey(a, u"second", 1);
  // Both contexts hold the same certificate with different key links, so only the disposition
  // decides which property ends up in the store.
  ASSERT_TRUE(CertAddCertificateContextToStore(s, first, CERT_STORE_ADD_NEW, nullptr));
  // ADD_NEW refuses a duplicate and sets CRYPT_E_EXISTS. USE_EXISTING then succeeds but leaves the
  // first copy in place.
  EXPECT_FALSE(CertAddCertificateContextToStore(s, second, CERT_STORE_ADD_NEW, nullptr));
  EXPECT_EQ(GetLastError(), CRYPT_E_EXISTS);
  ASSERT_TRUE(CertAddCertificateContextToStore(s, second, CERT_STORE_ADD_USE_EXISTING, nullptr));
  EXPECT_EQ(listStore(u"My").at(0).container, u"first");  // the existing copy with its property
  PCCERT_CONTEXT stored = nullptr;
  // REPLACE_EXISTING swaps in the second copy and hands back a context bound to the store handle
  // s.
  ASSERT_TRUE(CertAddCertificateContextToStore(s, second, CERT_STORE_ADD_REPLACE_EXISTING, &stored));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->hCertStore, s);
  EXPECT_EQ(listStore(u"My").at(0).container, u"second");
  EXPECT_EQ(listStore(u"My").at(0).keySpec, 1u);
  EXPECT_EQ(listStore(u"My").size(), 1u);

  // Changing a property of a store context changes the store; removing it too.
  CRYPT_DATA_BLOB friendly{4, const_cast<BYTE*>(reinterpret_cast<const BYTE*>("n\0a\0"))};
  ASSERT_TRUE(CertSetCertificateContextProperty(stored, CERT_FRIENDLY_NAME_PROP_ID, 0, &friendly));
  // A null value removes the key-provider property, as the next listing shows.
  ASSERT_TRUE(CertSetCertificateContextProperty(stored, CERT_KEY_PROV_INFO_PROP_ID, 0, nullptr));
  EXPECT_FALSE(listStore(u"My").at(0).hasKey);
  BYTE thumb[20];
  DWORD cb = sizeof thumb;
  ASSERT_TRUE(CertGetCertificateContextProperty(stored, CERT_SHA1_HASH_PROP_ID, thumb, &cb));
  // Finds the same entry again by its 20-byte SHA-1 thumbprint.
  PCCERT_CONTEXT found = CertFindCertificateByThumbprint(s, thumb);
  ASSERT_NE(found, nullptr);
  cb = 0;
  // A size query with a null buffer reports the 4-byte friendly name. A 2-byte buffer then fails
  // with ERROR_MORE_DATA.
  EXPECT_TRUE(CertGetCertificateContextProperty(found, CERT_FRIENDLY_NAME_PROP_ID, nullptr, &cb));
  EXPECT_EQ(cb, 4u);
  BYTE small[2];
  cb = sizeof small;
  EXPECT_FALSE(CertGetCertificateContextProperty(found, CERT_FRIENDLY_NAME_PROP_ID, small, &cb));
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);

  ASSERT_TRUE(CertDeleteCertificateFromStore(found));  // frees `found`
  EXPECT_TRUE(listStore(u"My").empty());
  EXPECT_EQ(CertFindCertificateByThumbprint(s, thumb), nullptr);
  EXPECT_EQ(GetLastError(), CRYPT_E_NOT_FOUND);
  // These three contexts are still the test's to free; found was already freed by the delete.
  for (PCCERT_CONTEXT c : {first, second, stored}) CertFreeCertificateContext(c);
  CertCloseStore(s, 0);
}

TEST_F(CertStoreTest, ReadOnlyStoresAndBadInput) {
  HCERTSTORE w = openStore(u"CA", kWrite);
  ASSERT_TRUE(CertAddEncodedCertificateToStore(w, X509_ASN_ENCODING, a.data(), static_cast<DWORD>(a.size()),
                                               CERT_STORE_ADD_NEW, nullptr));
  // A second, read-only handle on the same store sees the certificate added through w. It refuses
  // adds, property changes and deletes.
  HCERTSTORE r = openStore(u"CA", kRead);
  EXPECT_FALSE(CertAddEncodedCertificateToStore(r, X509_ASN_ENCODING, b.data(), static_cast<DWORD>(b.size()),
                                                CERT_STORE_ADD_NEW, nullptr));
  EXPECT_EQ(GetLastError(), E_ACCESSDENIED);
  PCCERT_CONTEXT c = CertEnumCertificatesInStore(r, nullptr);
  ASSERT_NE(c, nullptr);
  CRYPT_DATA_BLOB blob{1, const_cast<BYTE*>(reinterpret_cast<const BYTE*>("x"))};
  EXPECT_FALSE(CertSetCertificateContextProperty(c, CERT_FRIENDLY_NAME_PROP_ID, 0, &blob));
  EXPECT_FALSE(CertDeleteCertificateFromStore(c));
  EXPECT_EQ(GetLastError(), E_ACCESSDENIED);
  EXPECT_EQ(listStore(u"CA").size(), 1u);

  // Five bytes of DER that are not a certificate are rejected with CRYPT_E_ASN1_BADTAG. A valid
  // certificate with one trailing byte is rejected too.
  const BYTE junk[] = {0x30, 0x03, 0x02, 0x01, 0x01};
  EXPECT_EQ(CertCreateCertificateContext(X509_ASN_ENCODING, junk, sizeof junk), nullptr);
  EXPECT_EQ(GetLastError(), CRYPT_E_ASN1_BADTAG);
  std::vector<uint8_t> trailing = a;
  trailing.push_back(0);
  EXPECT_EQ(CertCreateCertificateContext(X509_ASN_ENCODING, trailing.data(), static_cast<DWORD>(trailing.size())),
            nullptr);
  // A backslash in the name makes the open fail, and OPEN_EXISTING fails for a store that was
  // never created.
  EXPECT_EQ(openStore(u"Bad\\Name", kWrite), nullptr);
  EXPECT_EQ(CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_OPEN_EXISTING_FLAG,
                          u"Missing"),
            nullptr);
  HCERTSTORE missing = openStore(u"NeverMade", kRead);  // read-only open of a missing store: empty
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(CertEnumCertificatesInStore(missing, nullptr), nullptr);
  CertCloseStore(missing, 0);
  CertCloseStore(r, 0);
  CertCloseStore(w, 0);
  EXPECT_FALSE(CertCloseStore(w, 0));
}

TEST_F(CertStoreTest, SeveralProcessesAddingLoseNothing) {
  constexpr int kWriters = 3, kCount = 12;
  std::vector<std::vector<uint8_t>> certs;
  // The certificates are made before forking, so each child takes its own slice of the same list:
  // writer w adds entries w * 12 through w * 12 + 11.
  for (int i = 0; i < kWriters * kCount; ++i) certs.push_back(sigvale::test::makeCertificate("c" + std::to_string(i), i + 10));
  std::vector<pid_t> pids;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child exits with 1 on any failed add. _exit ends it without running exit handlers or
    // returning into the test framework.
    if (pid == 0) {
      HCERTSTORE s = openStore(u"My", kWrite);
      for (int i = 0; i < kCount; ++i) {
        const auto& der = certs[static_cast<size_t>(w * kCount + i)];
        PCCERT_CONTEXT c = withKey(der, u"container", 2);
        if (!CertAddCertificateContextToStore(s, c, CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) _exit(1);
        CertFreeCertificateContext(c);
      }
      _exit(0);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const auto listed = listStore(u"My");
  // All 36 additions from the three processes must survive, each with its key link.
  EXPECT_EQ(listed.size(), certs.size());
  for (const auto& l : listed) EXPECT_TRUE(l.hasKey);
}

}  // namespace
