// The token CSP engine: a provider registered with "SKFImage Path" pointing at softskf.so
// keeps its containers on the token, signs and decrypts inside it, and takes the PIN
// through the provider and key parameters.
#include <algorithm>

#include "platform/crypto/Blobs.h"
#include "platform/crypto/CryptoApi.h"
#include "platform/crypto/Providers.h"
#include "platform/registry/Registry.h"
#include "platform/text/Utf.h"
#include "tests/softskf/Oracle.h"
#include "tests/softskf/TokenFixture.h"

namespace softskf::test {
namespace {

namespace p = sigvale::platform;

// The provider name that SetUp registers and that every acquire passes.
constexpr char16_t kProvider[] = u"SIGVALE Token CSP";
constexpr p::DWORD SCARD_W_REMOVED_CARD = 0x80100069;

class TokenCspTest : public TokenTest {
 protected:
  // Every test registers the provider again, then checks that the registry entry resolves to the
  // token engine.
  void SetUp() override {
    TokenTest::SetUp();
    // Registered by the tool as an installer would: the provider entry with "SKFImage Path".
    ASSERT_EQ(runTool({"register", "--registry", "--name", sigvale::text::toU8(kProvider), "--library",
                       std::string(SIGVALE_BIN_DIR) + "/softskf.so"}),
              0);
    p::ProviderInfo info;
    ASSERT_EQ(p::readProvider(kProvider, info), 0u);
    ASSERT_EQ(info.engine, p::EngineKind::Token);
  }

  // Returns 0 on failure and stores GetLastError in `error`. Each handle acquired is kept for
  // TearDown to release.
  p::HCRYPTPROV acquire(const char16_t* container, p::DWORD flags, p::DWORD* error = nullptr) {
    p::HCRYPTPROV h = 0;
    bool ok = p::CryptAcquireContextW(&h, container, kProvider, p::PROV_RSA_FULL, flags);
    if (error) *error = ok ? 0 : p::GetLastError();
    if (ok) provs_.push_back(h);
    return ok ? h : 0;
  }
  void TearDown() override {
    for (auto h : provs_) p::CryptReleaseContext(h, 0);
    TokenTest::TearDown();
  }
  // The PIN goes as a NUL-terminated string. On failure GetLastError holds the reason, such as
  // SCARD_W_WRONG_CHV for a wrong PIN.
  static bool setPin(p::HCRYPTPROV h, const char* pin) {
    return p::CryptSetProvParam(h, p::PP_SIGNATURE_PIN, reinterpret_cast<const p::BYTE*>(pin), 0);
  }

  std::vector<p::HCRYPTPROV> provs_;
};

TEST_F(TokenCspTest, NewContainerSignsInsideTheToken) {
  p::DWORD err = 0;
  // Opening a container that does not exist fails with NTE_BAD_KEYSET, until CRYPT_NEWKEYSET
  // creates it.
  EXPECT_EQ(acquire(u"csp1", 0, &err), 0u);
  EXPECT_EQ(err, p::NTE_BAD_KEYSET);
  p::HCRYPTPROV prov = acquire(u"csp1", p::CRYPT_NEWKEYSET);
  ASSERT_NE(prov, 0u);
  p::HCRYPTKEY key = 0;
  // Generating the key needs a PIN first: without it, the call fails with
  // SCARD_W_CARD_NOT_AUTHENTICATED.
  EXPECT_FALSE(p::CryptGenKey(prov, p::AT_SIGNATURE, 0, &key));
  EXPECT_EQ(p::GetLastError(), p::SCARD_W_CARD_NOT_AUTHENTICATED);
  EXPECT_FALSE(setPin(prov, "00000000"));
  EXPECT_EQ(p::GetLastError(), p::SCARD_W_WRONG_CHV);
  ASSERT_TRUE(setPin(prov, kUserPin));
  ASSERT_TRUE(p::CryptGenKey(prov, p::AT_SIGNATURE, 0, &key));
  // Creating the same name again fails with NTE_EXISTS.
  EXPECT_EQ(acquire(u"csp1", p::CRYPT_NEWKEYSET, &err), 0u);
  EXPECT_EQ(err, p::NTE_EXISTS);

  // The container and its key as the token's own interface shows them.
  HAPPLICATION app = login(connect());
  HCONTAINER c = nullptr;
  ASSERT_EQ(api_.SKF_OpenContainer(app, const_cast<char*>("csp1"), &c), 0u);
  std::vector<uint8_t> blob = twoCallBytes([&](BYTE* b, ULONG* n) { return api_.SKF_ExportPublicKey(c, 1, b, n); });
  ASSERT_EQ(blob.size(), 132u);
  // The X and Y fields are 64 bytes each, after a 4-byte bit length, with 32-byte values
  // right-aligned. So X spans bytes 36 to 68 and Y bytes 100 to 132.
  Bytes xy(&blob[36], &blob[68]);
  xy.insert(xy.end(), &blob[100], &blob[132]);

  Bytes digest = randomBytes(32);
  p::HCRYPTHASH hash = 0;
  ASSERT_TRUE(p::CryptCreateHash(prov, p::CALG_SM3, 0, 0, &hash));
  // Setting HP_HASHVAL makes the provider sign these 32 bytes as the digest, which the oracle
  // verifies as given.
  ASSERT_TRUE(p::CryptSetHashParam(hash, p::HP_HASHVAL, digest.data(), 0));
  Bytes sig(64);
  p::DWORD sigLen = 64;
  ASSERT_TRUE(p::CryptSignHashW(hash, p::AT_SIGNATURE, nullptr, 0, sig.data(), &sigLen));
  p::CryptDestroyHash(hash);
  ASSERT_EQ(sigLen, 64u);
  EXPECT_TRUE(opensslSm2VerifyDigest(xy, digest, sig));

  // A certificate stored through the token is the key's certificate.
  Bytes cert = randomBytes(300);
  ASSERT_EQ(api_.SKF_ImportCertificate(c, 1, cert.data(), 300), 0u);
  Bytes got(400);
  p::DWORD gotLen = 400;
  ASSERT_TRUE(p::CryptGetKeyParam(key, p::KP_CERTIFICATE, got.data(), &gotLen, 0));
  got.resize(gotLen);
  EXPECT_EQ(got, cert);
  p::CryptDestroyKey(key);
}

// The token edition's decryption: the container found through SKF, the PIN handed to the
// exchange key, the SM2 ciphertext decrypted by the provider.
TEST_F(TokenCspTest, ImportedExchangePairDecryptsWithThePinOnTheKey) {
  HAPPLICATION app = login(connect());
  sm2Container(app, "c1");
  p::HCRYPTPROV prov = acquire(u"c1", 0);
  ASSERT_NE(prov, 0u);
  ASSERT_TRUE(setPin(prov, kUserPin));
  Sm2Pair pair = opensslSm2Pair();
  // The OpenSSL pair is wrapped as a platform SM2 exchange private-key blob and imported into the
  // token container.
  std::vector<uint8_t> priv = p::sm2PrivateBlob(p::CALG_SM2_KEYX, pair.xy.data(), pair.d.data());
  p::HCRYPTKEY imported = 0;
  ASSERT_TRUE(p::CryptImportKey(prov, priv.data(), static_cast<p::DWORD>(priv.size()), 0, 0, &imported));
  p::CryptDestroyKey(imported);

  // A second context, as a later request opens it: the PIN goes to the key.
  p::HCRYPTPROV later = acquire(u"c1", 0);
  p::HCRYPTKEY kx = 0;
  ASSERT_TRUE(p::CryptGetUserKey(later, p::AT_KEYEXCHANGE, &kx));
  Bytes plain = randomBytes(33);
  // The ciphertext is X1 | Y1 | C3 | C2, decrypted in place, with len as both input and output
  // length.
  Bytes buf = opensslSm2Encrypt(pair.xy, plain);
  p::DWORD len = static_cast<p::DWORD>(buf.size());
  EXPECT_FALSE(p::CryptDecrypt(kx, 0, 1, 0, buf.data(), &len)) << "decrypted before any PIN in this process' context";
  const char* pin = kUserPin;
  ASSERT_TRUE(p::CryptSetKeyParam(kx, p::KP_KEYEXCHANGE_PIN, reinterpret_cast<const p::BYTE*>(pin), 0));
  // The failed call may have changed len, so it is reset to the ciphertext length.
  len = static_cast<p::DWORD>(buf.size());
  ASSERT_TRUE(p::CryptDecrypt(kx, 0, 1, 0, buf.data(), &len));
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + len), plain);
  p::CryptDestroyKey(kx);
}

// RSA through the provider: a DigestInfo signature made inside the token, little-endian out.
TEST_F(TokenCspTest, RsaSignatureOfATokenContainer) {
  HAPPLICATION app = login(connect());
  RSAPUBLICKEYBLOB pub{};
  // A 1024-bit key gives a 128-byte signature.
  ASSERT_EQ(api_.SKF_GenRSAKeyPair(createContainer(app, "rsa"), 1024, &pub), 0u);
  p::HCRYPTPROV prov = acquire(u"rsa", 0);
  ASSERT_NE(prov, 0u);
  ASSERT_TRUE(setPin(prov, kUserPin));
  const char msg[] = "signed through the provider";
  p::HCRYPTHASH hash = 0;
  ASSERT_TRUE(p::CryptCreateHash(prov, p::CALG_SHA_256, 0, 0, &hash));
  // sizeof includes the terminating NUL. The oracle uses the digest read back below, so the exact
  // bytes hashed do not matter.
  ASSERT_TRUE(p::CryptHashData(hash, reinterpret_cast<const p::BYTE*>(msg), sizeof msg, 0));
  Bytes digest(32);
  p::DWORD digestLen = 32;
  ASSERT_TRUE(p::CryptGetHashParam(hash, p::HP_HASHVAL, digest.data(), &digestLen, 0));
  Bytes sig(128);
  p::DWORD sigLen = 128;
  ASSERT_TRUE(p::CryptSignHashW(hash, p::AT_SIGNATURE, nullptr, 0, sig.data(), &sigLen));
  ASSERT_EQ(sigLen, 128u);
  p::HCRYPTKEY key = 0;
  ASSERT_TRUE(p::CryptGetUserKey(prov, p::AT_SIGNATURE, &key));
  EXPECT_TRUE(p::CryptVerifySignatureW(hash, sig.data(), sigLen, key, nullptr, 0));
  p::CryptDestroyKey(key);
  p::CryptDestroyHash(hash);

  std::reverse(sig.begin(), sig.end());  // the platform's little-endian to PKCS#1 order
  // The 1024-bit modulus sits right-aligned in the last 128 bytes of the 256-byte field. The
  // exponent is 4 big-endian bytes.
  Bytes modulus(pub.Modulus + 128, pub.Modulus + 256);
  Bytes exponent(pub.PublicExponent, pub.PublicExponent + 4);
  EXPECT_TRUE(opensslRsaVerifySha256(modulus, exponent, digest, sig));
}

TEST_F(TokenCspTest, ContainersAreTheTokensAndAnUnpluggedTokenHasNone) {
  HAPPLICATION app = login(connect());
  sm2Container(app, "first");
  sm2Container(app, "second");
  // A verify context needs no container and is used here only to list the names.
  p::HCRYPTPROV verify = acquire(nullptr, p::CRYPT_VERIFYCONTEXT);
  ASSERT_NE(verify, 0u);
  std::vector<std::string> names;
  char name[256];
  // CRYPT_FIRST starts the enumeration and 0 continues it. The loop ends at the first failing
  // call, when no names are left.
  for (p::DWORD flags = p::CRYPT_FIRST;; flags = 0) {
    // The call lowers len, so it is reset to the buffer size on each pass.
    p::DWORD len = sizeof name;
    if (!p::CryptGetProvParam(verify, p::PP_ENUMCONTAINERS, reinterpret_cast<p::BYTE*>(name), &len, flags)) break;
    names.emplace_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"first", "second"}));
  // A null container name opens the default container, which succeeds while the token holds
  // containers.
  p::HCRYPTPROV def = acquire(nullptr, 0);
  ASSERT_NE(def, 0u);

  // While unplugged, acquiring any container fails. After plugging the token back in, the same
  // container opens again.
  ASSERT_EQ(runTool({"unplug", "--token", "tokA"}), 0);
  p::DWORD err = 0;
  EXPECT_EQ(acquire(u"first", 0, &err), 0u);
  EXPECT_NE(err, 0u);
  ASSERT_EQ(runTool({"plug", "--token", "tokA"}), 0);
  EXPECT_NE(acquire(u"first", 0), 0u);
}

}  // namespace
}  // namespace softskf::test
