// The provider key object: generation, opening, signing in both forms, and the named-provider
// rules, on the software engines of the platform layer.
#include <algorithm>

#include "core/csp/CSPDev.h"
#include "core/csp/CSPPrivateKey.h"
#include "core/csp/CspKeyBlobs.h"
#include "core/csp/CspQuirks.h"
#include "core/pki/Digest.h"
#include "platform/crypto/Providers.h"
#include "platform/registry/Registry.h"
#include "tests/csp/CspFixture.h"

namespace sigvale::test {
namespace {

using platform::DWORD;
using platform::ProviderInfo;

// Adds gen, which creates a key and asserts success. An ASSERT inside a void helper returns only
// from the helper, so a failed gen is reported but the test body keeps running.
class CspKeyTest : public CspFixture {
 protected:
  void gen(CSPPrivateKey& key, const std::u16string& prov, uint32_t type, uint32_t keyType, bool sign = true,
           const std::u16string& container = u"c1") {
    ASSERT_EQ(key.genKey(prov, type, container, keyType, 0, sign), 0u);
  }
};

// Each row fixes what the four provider predicates answer for one name. For the RSA vendor's word,
// the no-cert and no-GM rules need the word plus a space at the start of the name. Envelope
// refusal matches the word anywhere, but case-sensitively. The signature-check rule matches only
// the exact vendor name, since one trailing space turns it off.
TEST(CspQuirks, NamedProviderTable) {
  struct Row {
    const char16_t* name;
    bool noCertInKey, noGmMode, signCheck, refusesEnvelope;
  } rows[] = {
      {u"Microsoft Enhanced Cryptographic Provider v1.0", true, true, false, true},
      {u"Microsoft ", true, true, false, true},
      {u"MicrosoftX Provider", false, false, false, true},
      {u"Acme Microsoft Provider", false, false, false, true},
      {u"microsoft Enhanced", false, false, false, false},
      {u"Tessaline Cryptographic Service Provider v1.0.0", true, false, true, false},
      {u"Tessaline Cryptographic Service Provider v1.0.0 ", false, false, false, false},
      {u"Tessaline Cryptographic Provider(0301) v1.0", false, true, false, false},
      {u"Brannock CSP for TWCX V5.0", false, true, false, false},
      {u"Sigvale SM2 Software Cryptographic Provider v1.0", false, false, false, false},
  };
  for (const Row& r : rows) {
    const std::u16string n(r.name);
    EXPECT_EQ(provNotImplSaveCertToKey(n), r.noCertInKey) << u8(n);
    EXPECT_EQ(provNotImplGmMode(n), r.noGmMode) << u8(n);
    EXPECT_EQ(provNeedsSm2SignCheck(n), r.signCheck) << u8(n);
    EXPECT_EQ(provRefusesEnvelope(n), r.refusesEnvelope) << u8(n);
  }
}

TEST_F(CspKeyTest, RsaSignAndSignHashAgreeAndVerify) {
  // keyType 1 and 2 give 1024- and 2048-bit keys, as the 128- and 256-byte signatures show. Each
  // key gets its own container because genKey refuses a container that already exists.
  for (uint32_t keyType : {1u, 2u}) {
    CSPPrivateKey key;
    gen(key, kRsaProv, kRsaProvType, keyType, true, keyType == 1 ? u"r1" : u"r2");
    EXPECT_EQ(key.getAlg(), 16u);
    const BinData data(std::string_view("message"));
    BinData s1, s2, sha1;
    ASSERT_EQ(key.sign(data, 0x31, s1), 0u);
    ASSERT_EQ(digest(data, 0x31, sha1), 0u);
    // signHash takes a digest made outside the key. Equal bytes show that sign with 0x31 hashes
    // the same way and that the signature scheme is deterministic.
    ASSERT_EQ(key.signHash(sha1, s2), 0u);
    EXPECT_TRUE(s1.equals(s2));
    EXPECT_EQ(s1.len(), keyType == 1 ? 128u : 256u);
    EXPECT_EQ(key.getPublicKey()->verify(data, 0x31, s1), 0u);
    BinData s256;
    ASSERT_EQ(key.sign(data, 0x32, s256), 0u);
    EXPECT_EQ(key.getPublicKey()->verify(data, 0x32, s256), 0u);
  }
}

TEST_F(CspKeyTest, Sm2SignatureIsDerAndVerifies) {
  CSPPrivateKey key;
  gen(key, kSm2Prov, 1, 17);
  EXPECT_EQ(key.getAlg(), 17u);
  const BinData data(std::string_view("message"));
  // SM2 signatures are random, so eight rounds give several values of r and s. A first byte of
  // 0x30 and a length other than 64 tell the DER SEQUENCE apart from a raw r‖s pair.
  for (int i = 0; i < 8; ++i) {  // some r or s with the high bit set needs the zero byte
    BinData sig;
    ASSERT_EQ(key.sign(data, 0x21, sig), 0u);
    EXPECT_EQ(sig.buf()[0], 0x30);
    EXPECT_NE(sig.len(), 64u);
    EXPECT_EQ(key.getPublicKey()->verify(data, 0x21, sig), 0u);
  }
}

TEST_F(CspKeyTest, ArgumentAndStateErrors) {
  CSPPrivateKey empty;
  BinData out;
  const BinData data(std::string_view("x"));
  // A key that was never generated or opened returns the same code from every operation, and
  // reserved returns all ones.
  EXPECT_EQ(empty.sign(data, 0x31, out), 0x100F0001u);
  EXPECT_EQ(empty.signHash(data, out), 0x100F0001u);
  EXPECT_EQ(empty.decrypt(data, out), 0x100F0001u);
  EXPECT_EQ(empty.signDefault(data, out), 0x100F0001u);
  EXPECT_EQ(empty.reserved(), 0xFFFFFFFFu);

  CSPPrivateKey rsa;
  gen(rsa, kRsaProv, kRsaProvType, 1);
  // With a working RSA key, sign refuses hash 0x33 and signHash refuses a 48-byte value. A second
  // genKey on an object that already holds a key is also refused, even for a new container.
  EXPECT_EQ(rsa.sign(data, 0x33, out), 0x100F0002u);
  EXPECT_EQ(rsa.signHash(BinData(std::string(48, 'a')), out), 0x100F0003u);
  EXPECT_EQ(rsa.genKey(kRsaProv, kRsaProvType, u"other", 1, 0, true), 0x02040001u);  // not empty

  CSPPrivateKey k3;
  // keyType 3 is refused before anything is created, which the failed open of t3 on the next line
  // confirms.
  EXPECT_EQ(k3.genKey(kRsaProv, kRsaProvType, u"t3", 3, 0, true), 0x02040006u);
  PriKeyInfo t3{kRsaProv, kRsaProvType, 1, u"", u"t3", true};
  EXPECT_EQ(CSPPrivateKey().open(t3), 0x02040002u);  // no container was made
  // c1 already exists because gen for rsa above used the default container.
  EXPECT_EQ(CSPPrivateKey().genKey(kRsaProv, kRsaProvType, u"c1", 1, 0, true), 0x02040005u);  // exists
  EXPECT_EQ(CSPPrivateKey().genKey(u"", kRsaProvType, u"x", 1, 0, true), 0x02040001u);

  CSPPrivateKey exch;
  gen(exch, kSm2Prov, 1, 17, false, u"exch");
  // The exch container holds only an exchange key, so opening it as a signature key fails. With
  // isSignKey false it opens, and the algorithm comes back as 17.
  PriKeyInfo asSign{kSm2Prov, 1, 1, u"", u"exch", true};
  EXPECT_EQ(CSPPrivateKey().open(asSign), 0x02040003u);
  asSign.isSignKey = false;
  CSPPrivateKey reopened;
  EXPECT_EQ(reopened.open(asSign), 0u);
  EXPECT_EQ(reopened.getAlg(), 17u);  // read from the key itself
  // A null public key is refused with the same code as an empty provider name.
  EXPECT_EQ(CSPPrivateKey().openWithPublicKey(asSign, nullptr), 0x02040001u);
}

TEST_F(CspKeyTest, RawDecryptionOfBothKeyTypes) {
  // Uses exchange keys (sign false) of both types; whatever the public key encrypts must come back
  // unchanged.
  for (uint32_t keyType : {2u, 17u}) {
    CSPPrivateKey key;
    gen(key, keyType == 17 ? kSm2Prov : kRsaProv, keyType == 17 ? 1 : kRsaProvType, keyType, false,
        keyType == 17 ? u"d17" : u"d2");
    const BinData plain(std::string_view("secret bytes"));
    BinData cipher, back;
    ASSERT_EQ(key.getPublicKey()->encrypt(plain, cipher), 0u);
    ASSERT_EQ(key.decrypt(cipher, back), 0u);
    EXPECT_TRUE(back.equals(plain));
  }
  CSPPrivateKey sm2;
  gen(sm2, kSm2Prov, 1, 17, false, u"bad");
  BinData out;
  // Bytes that are not an SM2 ciphertext make decrypt fail with a distinct code.
  EXPECT_EQ(sm2.decrypt(BinData(std::string_view("not a cipher")), out), 0x100F0009u);
}

// The vendor provider that sometimes signs wrongly: its signatures are checked and made again,
// three times at most.
TEST_F(CspKeyTest, VerifyAndRetrySm2Signing) {
  // The first named vendor provider is registered so that its name triggers the signature-check
  // rule from the table.
  ProviderInfo tess = platform::namedVendorProviders()[0];
  ASSERT_EQ(tess.name, u"Tessaline Cryptographic Service Provider v1.0.0");
  ASSERT_EQ(platform::registerProvider(tess), 0u);
  CSPPrivateKey key;
  gen(key, tess.name, tess.type, 17);
  const BinData data(std::string_view("retry me"));
  // Writes SignatureFaults under the provider's registry key. As the cases below show, that many
  // of the next signatures come out bad.
  const auto setFaults = [&](DWORD n) {
    platform::RegKey k;
    ASSERT_EQ(k.open(HKEY_LOCAL_MACHINE,
                     std::u16string(platform::kProviderRoot) + u"\\" + tess.name, platform::KEY_ALL_ACCESS),
              0);
    ASSERT_EQ(k.setDword(u"SignatureFaults", n), 0);
  };
  // With one bad signature, the first re-signing is good. With three, the third re-signing is the
  // first good one. In both cases sign returns 0 and the result verifies.
  for (DWORD faults : {1u, 3u}) {
    setFaults(faults);
    BinData sig;
    EXPECT_EQ(key.sign(data, 0x21, sig), 0u) << faults;
    EXPECT_EQ(key.getPublicKey()->verify(data, 0x21, sig), 0u);
  }
  setFaults(4);  // the first signature and all three re-signings are bad
  BinData sig;
  EXPECT_EQ(key.sign(data, 0x21, sig), 0x100F000Cu);

  // The same fault on an ordinary provider is not caught by the library.
  ProviderInfo plain = tess;
  // A copy of the same entry under a name absent from the quirks table skips the signature check.
  // So sign returns 0 with a signature that fails verification.
  plain.name = u"Plain SM2 Provider";
  ASSERT_EQ(platform::registerProvider(plain), 0u);
  CSPPrivateKey other;
  gen(other, plain.name, plain.type, 17, true, u"p1");
  platform::RegKey k;
  ASSERT_EQ(k.open(HKEY_LOCAL_MACHINE, std::u16string(platform::kProviderRoot) + u"\\" + plain.name,
                   platform::KEY_ALL_ACCESS),
            0);
  ASSERT_EQ(k.setDword(u"SignatureFaults", 1), 0);
  ASSERT_EQ(other.sign(data, 0x21, sig), 0u);
  EXPECT_NE(other.getPublicKey()->verify(data, 0x21, sig), 0u);
}

// A provider key created with no values acts as a damaged registration. listDev must still return
// 0, leave that entry out and list each built-in provider exactly once.
TEST_F(CspKeyTest, ListDevSkipsADamagedRegistration) {
  platform::RegKey broken;
  ASSERT_EQ(broken.create(HKEY_LOCAL_MACHINE, std::u16string(platform::kProviderRoot) + u"\\AAA Broken"), 0);
  std::vector<CspDevInfo> devs;
  ASSERT_EQ(CSPDev::listDev(devs), 0u);
  std::vector<std::u16string> names;
  for (const auto& d : devs) names.push_back(d.name);
  EXPECT_EQ(std::count(names.begin(), names.end(), u"AAA Broken"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), std::u16string(kSm2Prov)), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), std::u16string(kRsaProv)), 1);
}

TEST(CspKeyBlobs, Layouts) {
  BinData point(std::string(1, '\x04') + std::string(64, '\x11'));
  BinData d31(std::string(31, '\x22'));
  BinData blob;
  ASSERT_TRUE(buildSm2PrivateBlob(point, d31, blob));
  // Offsets traced from the inputs: bytes 16 to 79 are the 64 coordinate bytes after the point's
  // 0x04 prefix. Bytes 88 to 119 hold the scalar right-aligned in 32 bytes, so the 31-byte d gets
  // one zero at byte 88.
  ASSERT_EQ(blob.len(), 120u);
  EXPECT_EQ(blob.buf()[0], 7);
  EXPECT_EQ(blob.buf()[4], 0x01);
  EXPECT_EQ(blob.buf()[5], 0xB4);
  EXPECT_EQ(blob.buf()[12], 0x00);
  EXPECT_EQ(blob.buf()[13], 0x01);  // 256 bits
  EXPECT_EQ(blob.buf()[16], 0x11);
  EXPECT_EQ(blob.buf()[79], 0x11);
  EXPECT_EQ(blob.buf()[80], 0x01);
  EXPECT_EQ(blob.buf()[88], 0x00);
  EXPECT_EQ(blob.buf()[89], 0x22);
  EXPECT_EQ(blob.buf()[119], 0x22);
  // A 33-byte scalar does not fit the 32-byte field and is refused.
  EXPECT_FALSE(buildSm2PrivateBlob(point, BinData(std::string(33, '\x01')), blob));

  // A symmetric blob is a 12-byte header followed by the wrapped bytes unchanged. The 16-bit
  // fields at offsets 4 and 8 are little-endian, so each is read low byte first.
  for (uint32_t symm : {0x45u, 0x41u}) {
    buildSymmKeyBlob(symm, false, BinData(std::string_view("wrapped")), blob);
    ASSERT_EQ(blob.len(), 12u + 7u);
    EXPECT_EQ(blob.buf()[0], 1);
    EXPECT_EQ(blob.buf()[4] | (blob.buf()[5] << 8), symm == 0x45 ? 0x660E : 0x6620);
    EXPECT_EQ(blob.buf()[8] | (blob.buf()[9] << 8), 0xA400);
  }
}

TEST_F(CspKeyTest, EnvelopeImportNeedsASignatureKey) {
  CSPPrivateKey exch;
  gen(exch, kSm2Prov, 1, 17, false, u"ex");
  EncKeyImport in;
  in.gmmode = true;
  PriKeyInfo out;
  // Only a signature key can import an envelope; on refusal, out keeps an empty container name.
  EXPECT_EQ(exch.importEncKey(Cert(), in, out), 0x02040010u);
  EXPECT_TRUE(out.containerName.empty());

  // A provider with "Microsoft" anywhere in its name never unwraps an envelope.
  ProviderInfo acme = platform::namedVendorProviders()[0];
  // The word sits inside the name, which matches the refusesEnvelope rule from the table, so the
  // import is refused before out is filled.
  acme.name = u"Acme Microsoft SM2 Provider";
  ASSERT_EQ(platform::registerProvider(acme), 0u);
  CSPPrivateKey sign;
  gen(sign, acme.name, acme.type, 17, true, u"ms");
  EXPECT_EQ(sign.importEncKey(Cert(), in, out), 0xFFFFFFFFu);
  EXPECT_TRUE(out.containerName.empty());
}

}  // namespace
}  // namespace sigvale::test
