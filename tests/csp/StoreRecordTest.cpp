// Certificate stores with key links, and the key-pair records in the user's registry.
#include "core/csp/CSPPrivateKey.h"
#include "core/csp/CertStore.h"
#include "core/pki/CsrBuilder.h"
#include "core/csp/KeyPairRecord.h"
#include "platform/certstore/CertStore.h"
#include "platform/crypto/CryptoApi.h"
#include "platform/registry/Registry.h"
#include "platform/text/Utf.h"
#include "tests/csp/CspFixture.h"

namespace sigvale::test {
namespace {

// Used for both self-signed authorities made in SetUp.
const KeySpec kRsa{"rsa", 2048, "sha256"};

class StoreRecordTest : public CspFixture {
 protected:
  void SetUp() override {
    CspFixture::SetUp();
    pki().makeCa("a", kRsa, "/CN=Cert A");
    pki().makeCa("b", kRsa, "/CN=Cert B");
    a_ = loadCert("a");
    b_ = loadCert("b");
  }
  // Returns whatever getCertId wrote; its status code is not checked.
  static std::u16string id(const Cert& c) {
    std::u16string s;
    c.getCertId(s);
    return s;
  }
  Cert a_, b_;
  // A link to a container that is never created. The store only records it, and listing reads it
  // back unchanged.
  const PriKeyInfo where_{u"Some CSP", 24, 1, u"", u"container-1", true};
};

TEST_F(StoreRecordTest, ListsKeyLinksAndEmptyLocations) {
  CertStore my;
  ASSERT_EQ(my.init(u"My"), 0u);
  // A second init on an opened object answers 0x02050001. The calls below still succeed on the
  // same object.
  EXPECT_EQ(my.init(u"Other"), 0x02050001u);
  ASSERT_EQ(my.importCertAndKeyInfo(a_, where_), 0u);
  ASSERT_EQ(my.importCert(b_, false), 0u);
  std::vector<CertAndKeyInfo> list{CertAndKeyInfo{}};  // cleared once the store is open
  ASSERT_EQ(my.listCertAndKeyInfo(list), 0u);
  // Both certificates are listed: a_ with the stored link fields and b_ with every location field
  // empty or zero.
  ASSERT_EQ(list.size(), 2u);
  for (const CertAndKeyInfo& r : list) {
    if (id(r.cert) == id(a_)) {
      EXPECT_TRUE(r.hasKey);
      EXPECT_EQ(r.priKeyInfo.containerName, u"container-1");
      EXPECT_EQ(r.priKeyInfo.providerName, u"Some CSP");
      EXPECT_EQ(r.priKeyInfo.providerType, 24u);
      EXPECT_EQ(r.priKeyInfo.providerDevType, 1u);
      EXPECT_TRUE(r.priKeyInfo.isSignKey);
    } else {
      EXPECT_FALSE(r.hasKey);
      EXPECT_TRUE(r.priKeyInfo.providerName.empty());
      EXPECT_TRUE(r.priKeyInfo.containerName.empty());
      EXPECT_EQ(r.priKeyInfo.providerType, 0u);
      EXPECT_EQ(r.priKeyInfo.providerDevType, 0u);
      EXPECT_FALSE(r.priKeyInfo.isSignKey);
    }
  }
  // Replace false keeps the stored copy with its key link.
  ASSERT_EQ(my.importCert(a_, false), 0u);
  PriKeyInfo found;
  EXPECT_EQ(my.findPriKey(a_, found), 0u);
  EXPECT_EQ(found.containerName, u"container-1");
}

TEST_F(StoreRecordTest, LookupAndDeletionCodes) {
  CertStore my;
  my.init(u"My");
  ASSERT_EQ(my.importCert(b_, true), 0u);
  CertAndKeyInfo rec;
  std::u16string lower = id(b_);
  for (auto& ch : lower) ch = static_cast<char16_t>(std::tolower(ch));
  // Identifiers are compared exactly, so the lowercased form of b_'s identifier is not found.
  EXPECT_EQ(my.findCertAndKeyInfoByID(lower, rec), 0xFFFFFFFFu);
  // b_ is found without a key link: the code is 0x02050007, yet rec.cert is still filled.
  EXPECT_EQ(my.findCertAndKeyInfoByID(id(b_), rec), 0x02050007u);
  EXPECT_FALSE(rec.cert.empty());
  EXPECT_FALSE(rec.hasKey);
  EXPECT_EQ(my.findCertAndKeyInfoByID(id(a_), rec), 0xFFFFFFFFu);

  // Deleting with the key needs the key link; nothing is removed without it.
  EXPECT_EQ(my.delCert(b_, true), 0x02050007u);
  EXPECT_EQ(my.findCertAndKeyInfoByID(id(b_), rec), 0x02050007u);
  // a_ was never imported into this store, so deleting it answers 0xFFFFFFFF.
  EXPECT_EQ(my.delCert(a_, false), 0xFFFFFFFFu);
  EXPECT_EQ(my.delCert(b_, false), 0u);
  EXPECT_EQ(my.findCertAndKeyInfoByID(id(b_), rec), 0xFFFFFFFFu);

  // A key link to a container that vanished: the certificate stays.
  ASSERT_EQ(my.importCertAndKeyInfo(a_, PriKeyInfo{kRsaProv, kRsaProvType, 1, u"", u"gone", true}), 0u);
  // The container cannot be deleted, so the call fails and the certificate with its link is kept,
  // as the next lookup shows.
  EXPECT_EQ(my.delCert(a_, true), 0x02050009u);
  EXPECT_EQ(my.findPriKey(a_, rec.priKeyInfo), 0u);
}

// Another program may store a certificate in a BER form (here a length with a needless leading
// zero byte): it is listed and found under the identifier of its DER encoding.
TEST_F(StoreRecordTest, StoredBytesThatAreNotCanonicalDerAreFoundByTheirIdentifier) {
  BinData der;
  ASSERT_EQ(b_.getDer(der), 0u);
  // The byte 0x82 means the outer length takes two bytes. Writing 30 83 00 LL LL instead of 30 82
  // LL LL keeps the same length value in three bytes.
  ASSERT_EQ(der.buf()[1], 0x82);
  std::vector<uint8_t> ber{0x30, 0x83, 0x00};
  ber.insert(ber.end(), der.buf() + 2, der.buf() + der.len());
  {
    using namespace platform;
    // The certificate is added through the platform store directly, bypassing CertStore, so the
    // BER bytes are stored as given.
    HCERTSTORE h = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, u"My");
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(CertAddEncodedCertificateToStore(h, X509_ASN_ENCODING, ber.data(), DWORD(ber.size()),
                                                 CERT_STORE_ADD_NEW, nullptr));
    CertCloseStore(h, 0);
  }
  CertStore my;
  my.init(u"My");
  std::vector<CertAndKeyInfo> list;
  ASSERT_EQ(my.listCertAndKeyInfo(list), 0u);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(id(list[0].cert), id(b_));
  for (int pass = 0; pass < 2; ++pass) {  // the second pass answers from the remembered identifier
    CertAndKeyInfo rec;
    EXPECT_EQ(my.findCertAndKeyInfoByID(id(b_), rec), 0x02050007u) << pass;
    EXPECT_FALSE(rec.cert.empty());
  }
  // Deleting by the DER certificate also removes the copy stored as BER, and the following list is
  // empty.
  EXPECT_EQ(my.delCert(b_, false), 0u);
  ASSERT_EQ(my.listCertAndKeyInfo(list), 0u);
  EXPECT_TRUE(list.empty());
}

TEST_F(StoreRecordTest, StoreNamesThatCannotBeOpened) {
  std::vector<CertAndKeyInfo> list;
  // A CertStore that was never given a name answers 0x02050002.
  EXPECT_EQ(CertStore().listCertAndKeyInfo(list), 0x02050002u);
  // One name climbs out of "My" through "..", the other keeps an embedded NUL. The explicit length
  // of 7 keeps "Root" after the NUL.
  for (const std::u16string name : {std::u16string(u"My\\..\\Root"), std::u16string(u"My\0Root", 7)}) {
    CertStore s;
    s.init(name);
    EXPECT_EQ(s.listCertAndKeyInfo(list), 0x02050003u);
    EXPECT_EQ(s.importCert(a_, true), 0x02050003u);
  }
  CertStore my;
  my.init(u"My");
  ASSERT_EQ(my.listCertAndKeyInfo(list), 0u);
  EXPECT_TRUE(list.empty());  // nothing was written to "My" by the refused names
}

TEST_F(StoreRecordTest, KeyPairRecordFoundFromTheIssuedCertificate) {
  pki().makeCa("sm2ca", {"sm2", 0, ""}, "/CN=SM2 CA");
  CSPPrivateKey key;
  ASSERT_EQ(key.genKey(kSm2Prov, 1, u"rec-container", 17, 0, true), 0u);
  // The record is keyed by the public key. The certificate issued below carries that same key, so
  // the certificate can find the record.
  ASSERT_EQ(saveRegStub(*key.getPublicKey(), kSm2Prov, 1, u"rec-container", 2), 0u);
  Csr csr;
  ASSERT_EQ(genCsr(u"CN=Record", &key, 0x21, csr), 0u);
  std::string b64;
  csr.getB64(b64);
  issueFromCsr(b64, "issued", "sm2ca", {"sm2", 0, ""});
  PriKeyInfo found;
  ASSERT_EQ(getRegStub(*loadCert("issued").getPublicKey(), found), 0u);
  EXPECT_EQ(found.providerName, kSm2Prov);
  EXPECT_EQ(found.containerName, u"rec-container");
  EXPECT_EQ(found.providerType, 1u);
  EXPECT_TRUE(found.isSignKey);
  EXPECT_EQ(found.providerDevType, 1u);

  // The values as stored.
  std::u16string name, path;
  // The record's key name is 44 characters and sits directly under the fixed path in the current
  // user's hive.
  ASSERT_EQ(keyPairRecordPath(*key.getPublicKey(), name, path), 0u);
  EXPECT_EQ(name.size(), 44u);
  EXPECT_EQ(path, u"Software\\Corvalle\\Halvern\\" + name + u"\\");
  platform::RegKey k;
  ASSERT_EQ(k.open(HKEY_CURRENT_USER, path), 0);
  platform::DWORD type = 0;
  std::vector<uint8_t> raw;
  ASSERT_EQ(k.getValue(u"pubKeyInfo", type, raw), 0);
  EXPECT_EQ(type, platform::REG_SZ);
  // 88 bytes, which for two-byte characters is 44 characters with no trailing zero.
  EXPECT_EQ(raw.size(), 88u);  // no terminating zero
  ASSERT_EQ(k.getValue(u"KeySpec", type, raw), 0);
  EXPECT_EQ(type, platform::REG_DWORD);
  std::u16string genTime;
  ASSERT_EQ(k.getString(u"GenTime", genTime), 0);
  // The layout is "YYYY-MM-DD hh:mm:ss": 19 characters, with '-' at index 4, a space at 10 and ':'
  // at 13.
  EXPECT_EQ(genTime.size(), 19u);
  EXPECT_EQ(genTime[4], u'-');
  EXPECT_EQ(genTime[10], u' ');
  EXPECT_EQ(genTime[13], u':');

  // A damaged record reports the registry code of the value that failed.
  ASSERT_EQ(platform::RegKey().create(HKEY_CURRENT_USER, path), 0);
  platform::RegKey w;
  ASSERT_EQ(w.create(HKEY_CURRENT_USER, path), 0);
  // ContainerName is rewritten as a DWORD, and reading it then fails with 0x01020004. Once the
  // value is deleted, the lookup fails with 0x01020002.
  ASSERT_EQ(w.setDword(u"ContainerName", 5), 0);
  EXPECT_EQ(getRegStub(*key.getPublicKey(), found), 0x01020004u);
  ASSERT_EQ(w.deleteValue(u"ContainerName"), 0);
  EXPECT_EQ(getRegStub(*key.getPublicKey(), found), 0x01020002u);

  CSPPrivateKey other;
  ASSERT_EQ(other.genKey(kSm2Prov, 1, u"no-record", 17, 0, true), 0u);
  // A key with no record answers 0x21250002, the same code installSignCert gave for a certificate
  // with no record.
  EXPECT_EQ(getRegStub(*other.getPublicKey(), found), 0x21250002u);
}

}  // namespace
}  // namespace sigvale::test
