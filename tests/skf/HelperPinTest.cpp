// The composite token operations (certificate listing, key lookup, key opening) and the user PIN
// with its cache and dialog, on software tokens enrolled through a CA run with openssl.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/gateway/Base64.h"
#include "core/gateway/ResultCodes.h"
#include "core/pki/CsrBuilder.h"
#include "core/skf/CoreSkfHelper.h"
#include "core/skf/SkfBlobs.h"
#include "platform/text/Utf.h"
#include "tests/skf/SkfTestSupport.h"
#include "tests/support/OpenSslPki.h"
#include "tests/support/Shell.h"

namespace sigvale::test {
namespace {

// A fixture that gives each test its own provider over the soft SKF library and an SM2 CA under a
// temporary profile. Tests build token contents with enrol, which signs requests through issue.
class HelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> n{0};
    SkfProv* p = nullptr;
    // The counter makes provider names unique within the process. The first test asks for
    // "helper-0", the next for "helper-1", and so on.
    getSkfProv({u"helper-" + text::toU16(std::to_string(n++)), text::toU16(softskfPath())}, p);
    prov_ = p;
    pki_.makeCa("ca", caKey_, "/CN=Token Test CA");
  }

  // Creates a container with a new signature pair on the token and stores the certificate the
  // CA issues for it; answers the certificate.
  Cert enrol(const std::u16string& dev, const std::u16string& container, bool sm2, const std::string& cn) {
    SkfKeyHandles h;
    EXPECT_EQ(prov_->connectDev(dev, h.dev), 0u);
    EXPECT_EQ(h.dev.openApp(u"SIGVALE", h.app), 0u);
    ULONG retry = 0;
    // The application's user PIN is verified before the container is created and the key pair
    // generated. The retry count it fills in is not checked here.
    EXPECT_EQ(h.app.verifyUserPin(u"11111111", &retry), 0u);
    EXPECT_EQ(h.app.createContainer(container, h.container), 0u);
    BinData blob;
    // A true sm2 selects the SM2 generator; otherwise a 1024-bit RSA pair is made.
    EXPECT_EQ(sm2 ? h.container.genSm2KeyPair(blob) : h.container.genRsaKeyPair(1024, blob), 0u);
    // Binding the key to the container lets genCsr sign the request with the token's key.
    EXPECT_EQ(h.key.bind(&h.container), 0u);
    Csr csr;
    // The subject comes from cn, so "alice" gives "CN=alice, O=Sigvale". The hash id also follows
    // sm2.
    EXPECT_EQ(genCsr(u"CN=" + text::toU16(cn) + u", O=Sigvale", &h.key, sm2 ? 0x21 : 0x32, csr), 0u);
    std::string b64;
    csr.getB64(b64);
    const Cert cert = issue(b64, cn, sm2);
    BinData der;
    cert.getDer(der);
    // The true flag stores the certificate in the signature slot. The encryption test below
    // imports with false.
    EXPECT_EQ(h.container.importCert(true, der), 0u);
    return cert;
  }

  // Signs a base64 request with the CA through openssl and loads the result. Each call takes the
  // next serial: serial_ 0 gives "-set_serial 0x1000", then 0x1001. That keeps certificates within
  // one test distinct.
  Cert issue(const std::string& csrB64, const std::string& name, bool sm2) {
    writeFile(pki_.path(name + ".csr"), csrPem(csrB64));
    std::string cmd = "openssl x509 -req -in " + shellQuote(pki_.path(name + ".csr")) + " -CA " +
                      shellQuote(pki_.pem("ca")) + " -CAkey " + shellQuote(pki_.key("ca")) +
                      OpenSslPki::signOptions(caKey_) + " -set_serial 0x" + std::to_string(1000 + serial_++) +
                      " -days 30 -out " + shellQuote(pki_.pem(name));
    // openssl needs the SM2 distinguishing id to check the signature on an SM2 request.
    if (sm2) cmd += std::string(" -vfyopt distid:") + kSm2DistId;
    mustRun(cmd);
    Cert cert;
    const std::string der = pki_.der(name);
    EXPECT_EQ(cert.init(BinData(der)), 0u);
    return cert;
  }

  TempProfile profile_;
  // Members initialise in declaration order, so profile_ must stay above pki_, which uses its
  // root.
  OpenSslPki pki_{profile_.root()};
  KeySpec caKey_{"sm2"};
  SkfProv* prov_ = nullptr;
  int serial_ = 0;
};

TEST_F(HelperTest, ListsEveryCertificateWithItsKeyLocation) {
  makeToken("tokA", "SN-H-A");
  makeToken("tokB", "SN-H-B");
  makeToken("tokC", "SN-H-C");
  const Cert a = enrol(u"tokA", u"c1", true, "alice");
  const Cert b = enrol(u"tokB", u"c2", false, "bob");

  std::vector<CertAndKeyInfo> records;
  // Records follow device order. tokA's certificate comes first and tokB's second, while the empty
  // tokC adds none.
  ASSERT_EQ(listCert(*prov_, records), 0u);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(X509_cmp(records[0].cert.x509(), a.x509()), 0);
  EXPECT_TRUE(records[0].hasKey);
  EXPECT_EQ(records[0].priKeyInfo.providerDevType, kKeyHolderSkf);
  EXPECT_EQ(records[0].priKeyInfo.appName, u"SIGVALE");
  EXPECT_EQ(records[0].priKeyInfo.containerName, u"c1");
  EXPECT_TRUE(records[0].priKeyInfo.isSignKey);
  EXPECT_EQ(X509_cmp(records[1].cert.x509(), b.x509()), 0);

  bool empty = false;
  ASSERT_EQ(devIsEmpty(*prov_, u"tokA", empty), 0u);
  EXPECT_FALSE(empty);
  ASSERT_EQ(devIsEmpty(*prov_, u"tokC", empty), 0u);
  EXPECT_TRUE(empty);

  // The outputs are seeded so the test can see which ones the lookup overwrites (devName) and
  // which it leaves alone (providerName).
  std::u16string devName = u"untouched";
  PriKeyInfo info;
  info.providerName = u"kept";
  ASSERT_EQ(findPriKeyInfoAndDevNameByCert(b, *prov_, devName, info), 0u);
  EXPECT_EQ(devName, u"tokB");
  EXPECT_EQ(info.containerName, u"c2");
  EXPECT_EQ(info.providerName, u"kept");

  // A certificate whose key is on no token: not found, outputs untouched.
  pki_.issue("stranger", KeySpec{"sm2"}, "/CN=stranger", "ca", caKey_);
  Cert stranger;
  ASSERT_EQ(stranger.init(BinData(pki_.der("stranger"))), 0u);
  devName = u"untouched";
  PriKeyInfo none;
  EXPECT_EQ(findPriKeyInfoAndDevNameByCert(stranger, *prov_, devName, none), 0xFFFFFFFFu);
  EXPECT_EQ(devName, u"untouched");
  EXPECT_TRUE(none.containerName.empty());

  // Opening a key into handles that are already open is refused.
  SkfKeyHandles h;
  // The assignment inside the call sets devName to "tokA" and passes it. The SM2 key reports 17
  // and the RSA key below reports 16.
  ASSERT_EQ(openSkfPriKey(*prov_, devName = u"tokA", records[0].priKeyInfo, h), 0u);
  EXPECT_EQ(h.key.getAlg(), 17u);
  EXPECT_EQ(openSkfPriKey(*prov_, u"tokA", records[0].priKeyInfo, h), rc::kSkfKeyHandleOpen);
  h.close();
  SkfKeyHandles byName;
  // Looks up a container by name across the devices; "c2" is on tokB.
  EXPECT_EQ(openSkfPriKeyByContainer(*prov_, u"c2", byName), 0u);
  EXPECT_EQ(byName.key.getAlg(), 16u);
  SkfKeyHandles unknown;
  EXPECT_EQ(openSkfPriKeyByContainer(*prov_, u"nowhere", unknown), 0xFFFFFFFFu);
  // A failed lookup leaves none of the handles open.
  EXPECT_FALSE(unknown.anyOpen());

  // The first device that cannot be connected ends the listing with its code.
  unplugToken("tokA");
  SkfDev gone;
  EXPECT_EQ(prov_->connectDev(u"tokA", gone), rc::kSkfDevNotFound);
  // Only tokB's record remains. records held two entries before and now holds one, so the call
  // replaces the vector rather than appending to it.
  ASSERT_EQ(listCert(*prov_, records), 0u);
  EXPECT_EQ(records.size(), 1u);
}

TEST_F(HelperTest, KeyInTheEncryptionSlotOfTheSecondContainerIsFound) {
  makeToken("tokA", "SN-H-E");
  // The first container is enrolled so the search has to pass a container that does not hold the
  // key.
  enrol(u"tokA", u"first", true, "first");
  const Cert sign = enrol(u"tokA", u"second", true, "second");
  // The CA's encryption pair for the second container, enveloped to its signature key.
  pki_.issue("enc", KeySpec{"sm2"}, "/CN=second enc", "ca", caKey_);
  Cert enc;
  ASSERT_EQ(enc.init(BinData(pki_.der("enc"))), 0u);
  BinData signPoint, encPoint;
  sign.getPublicKey()->getEncode(signPoint);
  enc.getPublicKey()->getEncode(encPoint);
  // The encryption private key is wrapped to the signature public point, so the import must go
  // through the token's signature key.
  const EnvelopedEncKey env = envelopeEncKey(pki_.key("enc"), signPoint);
  BinData blob;
  ASSERT_EQ(skfBuildEnvelopedKeyBlob(env.encSymmKey, env.encPrivateKey, 0x42, encPoint, blob), 0u);
  {
    SkfKeyHandles h;
    ASSERT_EQ(prov_->connectDev(u"tokA", h.dev), 0u);
    ASSERT_EQ(h.dev.openApp(u"SIGVALE", h.app), 0u);
    ULONG retry = 0;
    ASSERT_EQ(h.app.verifyUserPin(u"11111111", &retry), 0u);
    ASSERT_EQ(h.app.openContainer(u"second", h.container), 0u);
    ASSERT_EQ(h.container.importSm2KeyPair(blob), 0u);
    BinData der;
    enc.getDer(der);
    ASSERT_EQ(h.container.importCert(false, der), 0u);
  }
  std::u16string devName;
  PriKeyInfo info;
  ASSERT_EQ(findPriKeyInfoAndDevNameByCert(enc, *prov_, devName, info), 0u);
  EXPECT_EQ(devName, u"tokA");
  EXPECT_EQ(info.appName, u"SIGVALE");
  EXPECT_EQ(info.containerName, u"second");
  // The match is the encryption certificate, so the key is reported as not a signing key.
  EXPECT_FALSE(info.isSignKey);

  // The key decrypts what is encrypted to the encryption certificate.
  SkfKeyHandles h;
  ASSERT_EQ(openSkfPriKey(*prov_, devName, info, h), 0u);
  ULONG retry = 0;
  ASSERT_EQ(h.app.verifyUserPin(u"11111111", &retry), 0u);
  BinData cipher, plain;
  ASSERT_EQ(enc.getPublicKey()->encrypt(BinData("secret for the token"), cipher), 0u);
  ASSERT_EQ(h.key.decrypt(cipher, plain), 0u);
  EXPECT_EQ(plain.view(), "secret for the token");
  // Cutting 3 bytes off the ciphertext makes decrypt fail. The key then keeps
  // kSkfReservedOperation as its reserved code.
  cipher.resize(cipher.len() - 3);
  EXPECT_EQ(h.key.decrypt(cipher, plain), 0xFFFFFFFFu);
  EXPECT_EQ(h.key.reserved(), rc::kSkfReservedOperation);
}

// A device whose application or container cannot be opened ends the key search with its code,
// even when a later device holds the key; a provider without devices says so before anything
// about the certificate.
TEST_F(HelperTest, DeviceFaultsEndTheKeySearchWithThatDevicesCode) {
  makeToken("tokA", "SN-H-FA");
  makeToken("tokB", "SN-H-FB");
  enrol(u"tokA", u"a", true, "faultyA");
  const Cert onB = enrol(u"tokB", u"b", true, "holderB");
  // Pairs an entry point with the code the soft token's injected fault returns. Both the lookup
  // and the listing must answer exactly that code.
  const struct {
    const char* entryPoint;
    uint32_t code;
  } faults[] = {{"SKF_OpenApplication", 0x0A000006u}, {"SKF_OpenContainer", 0x0A00000Bu}};
  for (const auto& f : faults) {
    injectFault("tokA", f.entryPoint, f.code);
    std::u16string devName = u"untouched";
    PriKeyInfo info;
    EXPECT_EQ(findPriKeyInfoAndDevNameByCert(onB, *prov_, devName, info), f.code) << f.entryPoint;
    EXPECT_EQ(devName, u"untouched");
    std::vector<CertAndKeyInfo> records;
    EXPECT_EQ(listCert(*prov_, records), f.code) << f.entryPoint;
  }
  // An empty entry point clears the fault, so the lookup then reaches tokB.
  injectFault("tokA", "");
  std::u16string devName;
  PriKeyInfo info;
  EXPECT_EQ(findPriKeyInfoAndDevNameByCert(onB, *prov_, devName, info), 0u);
  EXPECT_EQ(devName, u"tokB");

  // No token plugged: the provider has no device, whatever the certificate's key.
  unplugToken("tokA");
  unplugToken("tokB");
  pki_.issue("p256", KeySpec{"p256"}, "/CN=p256", "ca", caKey_);
  Cert keyless;
  ASSERT_EQ(keyless.init(BinData(pki_.der("p256"))), 0u);
  // This P-256 certificate has no public key object. It checks that the no-device answer comes
  // before any use of the key.
  ASSERT_EQ(keyless.getPublicKey(), nullptr);
  // The cast gives both elements the type const Cert*. &onB is already const and &keyless is not,
  // so without it the braced list could not deduce one type.
  for (const Cert* cert : {&onB, static_cast<const Cert*>(&keyless)}) {
    EXPECT_EQ(findPriKeyInfoAndDevNameByCert(*cert, *prov_, devName, info), rc::kSkfNoDevice);
  }
}

TEST_F(HelperTest, SignaturesOfTheTokenKeyVerify) {
  makeToken("tokA", "SN-H-S");
  makeToken("tokB", "SN-H-T");
  const Cert sm2 = enrol(u"tokA", u"s", true, "sm2signer");
  const Cert rsa = enrol(u"tokB", u"r", false, "rsasigner");
  for (const Cert* cert : {&sm2, &rsa}) {
    std::u16string devName;
    PriKeyInfo info;
    ASSERT_EQ(findPriKeyInfoAndDevNameByCert(*cert, *prov_, devName, info), 0u);
    SkfKeyHandles h;
    ASSERT_EQ(openSkfPriKey(*prov_, devName, info, h), 0u);
    ULONG retry = 0;
    ASSERT_EQ(h.app.verifyUserPin(u"11111111", &retry), 0u);
    const BinData data("message to sign");
    BinData sig;
    ASSERT_EQ(h.key.signDefault(data, sig), 0u);
    EXPECT_EQ(cert->getPublicKey()->verifyDefault(data, sig), 0u);
    // An unsupported hash fails in the digest step, before the token is asked.
    EXPECT_NE(h.key.sign(data, 0x22, sig), 0u);
    // sig still held the good signature, so the failing call must have emptied it.
    EXPECT_TRUE(sig.empty());
  }
  // A key that was never bound answers its own codes for sign and bind and reports algorithm 0.
  SKFPriKey unbound;
  BinData sig;
  EXPECT_EQ(unbound.sign(BinData("x"), 0x21, sig), rc::kSkfKeyUnbound);
  EXPECT_EQ(unbound.bind(nullptr), rc::kSkfKeyNoContainer);
  EXPECT_EQ(unbound.getAlg(), 0u);
}

// Each test gets provider "pin-N" and two tokens. n is already incremented when the serials are
// built, so the first test uses "pin-0" with "SN-P-A-1".
class PinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> n{0};
    SkfProv* p = nullptr;
    getSkfProv({u"pin-" + text::toU16(std::to_string(n++)), text::toU16(softskfPath())}, p);
    prov_ = p;
    makeToken("tokA", "SN-P-A-" + std::to_string(n));
    makeToken("tokB", "SN-P-B-" + std::to_string(n));
  }
  // Runs one PIN verification through the cache and dialog. The returned pin must be the token's
  // PIN on success and empty on failure.
  uint32_t verify(const std::u16string& dev, uint32_t& retry) {
    SkfDev d;
    SkfApp a;
    EXPECT_EQ(prov_->connectDev(dev, d), 0u);
    EXPECT_EQ(d.openApp(u"SIGVALE", a), 0u);
    std::u16string pin;
    const uint32_t rv = verifyUserPIN(d, a, u"", u"", retry, pin, cache_);
    EXPECT_EQ(pin, rv == 0 ? u"11111111" : u"");
    return rv;
  }

  TempProfile profile_;
  PinProgram dialog_{profile_};
  // A fake clock: cache_ reads now_ through the lambda at each lookup, so tests move time by
  // adding to now_.
  int64_t now_ = 1'700'000'000;
  PinCache cache_{[this] { return now_; }};
  SkfProv* prov_ = nullptr;
};

TEST_F(PinTest, DialogIsShownOncePerTokenWithinThreeHundredSeconds) {
  uint32_t retry = 0;
  dialog_.answer("22222222");
  EXPECT_EQ(verify(u"tokA", retry), 0x0A000024u);
  // The wrong PIN leaves 5 tries. The correct one below brings the count back to 6.
  EXPECT_EQ(retry, 5u);
  EXPECT_EQ(dialog_.asked(), 1);
  // A refused PIN is not kept: the next request asks again.
  dialog_.answer(kUserPin);
  EXPECT_EQ(verify(u"tokA", retry), 0u);
  EXPECT_EQ(retry, 6u);
  EXPECT_EQ(dialog_.asked(), 2);
  // The entry is exactly 300 seconds old here and is still used without a dialog.
  now_ += 300;
  EXPECT_EQ(verify(u"tokA", retry), 0u);
  EXPECT_EQ(dialog_.asked(), 2);
  // That use stored the PIN again: 300 seconds from now it is still fresh, 301 it is not.
  now_ += 300;
  EXPECT_EQ(verify(u"tokA", retry), 0u);
  EXPECT_EQ(dialog_.asked(), 2);
  now_ += 301;
  EXPECT_EQ(verify(u"tokA", retry), 0u);
  EXPECT_EQ(dialog_.asked(), 3);
  // The other token has its own entry.
  EXPECT_EQ(verify(u"tokB", retry), 0u);
  EXPECT_EQ(dialog_.asked(), 4);
  EXPECT_EQ(verify(u"tokB", retry), 0u);
  EXPECT_EQ(dialog_.asked(), 4);
}

TEST_F(PinTest, CancelledDialogSubmitsAnEmptyPinThatTheTokenRefuses) {
  dialog_.cancel();
  uint32_t retry = 0;
  EXPECT_EQ(verify(u"tokA", retry), 0x0A000027u);  // PIN length out of range, no try spent
  EXPECT_EQ(retry, 6u);
  std::string cached;
  SkfDev d;
  ASSERT_EQ(prov_->connectDev(u"tokA", d), 0u);
  // The cancelled, refused PIN was not stored, so the lookup fails. A direct set makes the next
  // get succeed with the stored value.
  EXPECT_EQ(getPinCache(d, cached, cache_), 0xFFFFFFFFu);
  EXPECT_EQ(setPinCache(d, "x", cache_), 0u);
  EXPECT_EQ(getPinCache(d, cached, cache_), 0u);
  EXPECT_EQ(cached, "x");
}

// 8 threads each run 500 rounds over 4 serials. Any hit must return that serial's own PIN, never
// another serial's.
TEST(PinCacheTest, ConcurrentStoresAndLookupsKeepOneEntryPerSerial) {
  int64_t now = 100;
  PinCache cache([&] { return now; });
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&cache, t] {
      for (int i = 0; i < 500; ++i) {
        const std::string serial = "SN-" + std::to_string(i % 4);
        cache.set(serial, "pin-" + std::to_string(i % 4));
        std::string pin;
        if (cache.get(serial, pin)) {
          EXPECT_EQ(pin, "pin-" + std::to_string(i % 4)) << t;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 4; ++i) {
    std::string pin;
    ASSERT_TRUE(cache.get("SN-" + std::to_string(i), pin));
    EXPECT_EQ(pin, "pin-" + std::to_string(i));
  }
  // The clock moves from 100 to 401. Entries stored at 100 are then 301 seconds old and no longer
  // returned.
  now += 301;
  std::string pin;
  EXPECT_FALSE(cache.get("SN-0", pin));
}

}  // namespace
}  // namespace sigvale::test
