/*
 * Builds, once per test binary, a shared world: a temporary profile, an RSA and an SM2 authority
 * with five leaves made through OpenSslPki, and provider containers holding four of the leaf
 * private keys. Each of those keys is read from its PEM file and turned into a PRIVATEKEYBLOB,
 * built by hand for SM2 and decoded by the platform for RSA. It is then imported into a new
 * container named after the leaf. Tests reach certificates through cert() and private keys through
 * key(), which picks the provider from the leaf name, so leaf names, container names and providers
 * must stay in step.
 */
#include "tests/legacy_pki/LegacyPkiFixture.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstring>
#include <stdexcept>

#include "platform/crypto/CryptoApi.h"
#include "tests/support/Shell.h"

namespace sigvale::test {

using namespace sigvale::platform;

namespace {

// Throws on a file that cannot be opened or holds no readable PEM private key; the caller owns the
// key and frees it with EVP_PKEY_free.
EVP_PKEY* readKey(const std::string& path) {
  FILE* f = fopen(path.c_str(), "r");
  if (f == nullptr) throw std::runtime_error("cannot open " + path);
  EVP_PKEY* k = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
  fclose(f);
  if (k == nullptr) throw std::runtime_error("cannot read key " + path);
  return k;
}

void putLe32(std::vector<uint8_t>& out, uint32_t v) {
  // Low byte first: 256 (0x100) is appended as 00 01 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// PRIVATEKEYBLOB of an SM2 key: {7,2,0,0,alg} {alg,256} X Y {alg,256} d.
std::vector<uint8_t> sm2PrivateBlob(EVP_PKEY* k) {
  // Room for the uncompressed point 0x04 || X || Y of a 256-bit curve; any other length is refused
  // below.
  uint8_t pub[65];
  size_t pubLen = 0;
  BIGNUM* d = nullptr;
  if (EVP_PKEY_get_octet_string_param(k, OSSL_PKEY_PARAM_PUB_KEY, pub, sizeof pub, &pubLen) != 1 || pubLen != 65 ||
      EVP_PKEY_get_bn_param(k, OSSL_PKEY_PARAM_PRIV_KEY, &d) != 1)
    throw std::runtime_error("SM2 key parts");
  uint8_t dBytes[32];
  // Left-pads d with zeros, so a private value with leading zero bytes still fills exactly 32
  // bytes and the blob layout stays fixed.
  BN_bn2binpad(d, dBytes, 32);
  BN_clear_free(d);
  // The blob comes to 4 + 12 + 64 + 8 + 32 = 120 bytes: header, three 4-byte fields, X and Y, two
  // 4-byte fields, then d.
  std::vector<uint8_t> blob = {PRIVATEKEYBLOB, CUR_BLOB_VERSION, 0, 0};
  putLe32(blob, CALG_SM2_KEYX);
  putLe32(blob, CALG_SM2_KEYX);
  putLe32(blob, 256);
  // pub + 1 skips the 0x04 prefix, so only X and Y are copied.
  blob.insert(blob.end(), pub + 1, pub + 65);
  putLe32(blob, CALG_SM2_KEYX);
  putLe32(blob, 256);
  blob.insert(blob.end(), dBytes, dBytes + 32);
  return blob;
}

// PRIVATEKEYBLOB of an RSA key through the platform's decoder of DER RSAPrivateKey (X.509 encoding 1).
std::vector<uint8_t> rsaPrivateBlob(EVP_PKEY* k) {
  unsigned char* der = nullptr;
  const int n = i2d_PrivateKey(k, &der);
  if (n <= 0) throw std::runtime_error("RSA key DER");
  DWORD len = 0;
  std::vector<uint8_t> blob;
  // The first call has a null buffer and only reports the needed size in len, and the second fills
  // the sized vector. A failing second call empties the blob, so the single check below throws.
  // The DER is freed before that on either path.
  if (CryptDecodeObject(1, PKCS_RSA_PRIVATE_KEY, der, DWORD(n), 0, nullptr, &len)) {
    blob.resize(len);
    if (!CryptDecodeObject(1, PKCS_RSA_PRIVATE_KEY, der, DWORD(n), 0, blob.data(), &len)) blob.clear();
  }
  OPENSSL_free(der);
  if (blob.empty()) throw std::runtime_error("RSA key blob");
  return blob;
}

void importIntoContainer(const std::string& keyPath, bool sm2, const std::u16string& container) {
  EVP_PKEY* k = readKey(keyPath);
  const std::vector<uint8_t> blob = sm2 ? sm2PrivateBlob(k) : rsaPrivateBlob(k);
  EVP_PKEY_free(k);
  HCRYPTPROV prov = 0;
  HCRYPTKEY key = 0;
  const std::u16string provName = sm2 ? kLegacySm2Prov : kLegacyRsaProv;
  const DWORD type = sm2 ? kLegacySm2ProvType : kLegacyRsaProvType;
  // Asks the named provider for a new container under this name, then imports the blob with no
  // wrapping key and no flags; either failure throws.
  if (!CryptAcquireContextW(&prov, container.c_str(), provName.c_str(), type, CRYPT_NEWKEYSET) ||
      !CryptImportKey(prov, blob.data(), DWORD(blob.size()), 0, 0, &key))
    throw std::runtime_error("cannot import key into a container");
  // Only the handles are dropped; the imported key stays in the container for key() to open later.
  CryptDestroyKey(key);
  CryptReleaseContext(prov, 0);
}

}  // namespace

LegacyPkiWorld& LegacyPkiTest::world() {
  // A function-local static shared by every fixture derived from LegacyPkiTest, so what it holds
  // lives until the program exits.
  static LegacyPkiWorld w;
  return w;
}

void LegacyPkiTest::SetUpTestSuite() {
  LegacyPkiWorld& w = world();
  // SetUpTestSuite runs once per derived suite; this check lets only the first one build the
  // profile, certificates and containers.
  if (w.pki) return;
  w.profile = std::make_unique<TempProfile>();
  w.pki = std::make_unique<OpenSslPki>(w.profile->root());
  OpenSslPki& p = *w.pki;
  // The authorities come first because every issue call signs with one of them by name and key
  // spec.
  p.makeCa("rsaca", w.rsaCa, "/CN=Legacy RSA CA/O=Sigvale Test");
  p.makeCa("sm2ca", w.sm2Ca, "/CN=Legacy SM2 CA/O=Sigvale Test");
  // Serial 0x00A1B2 is read back by the tests as "A1B2".
  p.issue("rsa", KeySpec{"rsa", 2048, "sha256"},
          "/CN=RSA Leaf/OU=First Unit/OU=Second Unit/O=Sigvale Test/C=CN/emailAddress=leaf@example.test", "rsaca",
          w.rsaCa,
          "keyUsage=digitalSignature,nonRepudiation,keyEncipherment\nextendedKeyUsage=clientAuth,emailProtection\n"
          "crlDistributionPoints=URI:http://crl.example.test/rsa.crl",
          "0x00A1B2");
  p.issue("rsa2", KeySpec{"rsa", 1024, "sha1"}, "/CN=RSA Other", "rsaca", w.rsaCa, "", "0x2002");
  p.issue("sm2", KeySpec{"sm2"}, "/CN=SM2 Leaf/O=Sigvale Test/C=CN", "sm2ca", w.sm2Ca,
          "keyUsage=digitalSignature,keyEncipherment", "0x3003");
  p.issue("sm2b", KeySpec{"sm2"}, "/CN=SM2 Other", "sm2ca", w.sm2Ca, "keyUsage=digitalSignature", "0x3004");
  // p256 gets no container, so key("p256") has nothing to open.
  p.issue("p256", KeySpec{"p256"}, "/CN=P256 Leaf", "rsaca", w.rsaCa, "", "0x4004");
  // key() depends on these container names matching the leaf names.
  importIntoContainer(p.key("rsa"), false, u"rsa");
  importIntoContainer(p.key("rsa2"), false, u"rsa2");
  importIntoContainer(p.key("sm2"), true, u"sm2");
  importIntoContainer(p.key("sm2b"), true, u"sm2b");
}

void LegacyPkiTest::TearDownTestSuite() {}

legacy::Cert LegacyPkiTest::cert(const std::string& name) {
  legacy::Cert c;
  if (!c.init(bytes(pki().der(name)))) throw std::runtime_error("cannot load certificate " + name);
  return c;
}

std::unique_ptr<legacy::CSPPrivateKey> LegacyPkiTest::key(const std::string& name, bool attach) {
  // Names that start with "sm2" ("sm2", "sm2b") use the SM2 provider and type; all others use the
  // RSA ones.
  const bool sm2 = name.rfind("sm2", 0) == 0;
  auto k = std::make_unique<legacy::CSPPrivateKey>();
  // Widens each char to char16_t, which keeps the text only for ASCII names such as these.
  const std::u16string container(name.begin(), name.end());
  if (!k->open(sm2 ? kLegacySm2Prov : kLegacyRsaProv, sm2 ? kLegacySm2ProvType : kLegacyRsaProvType, container,
               AT_KEYEXCHANGE))
    throw std::runtime_error("cannot open the key of " + name);
  if (attach) k->attachPublicKey(*cert(name).getPublicKey());
  return k;
}

std::string b64(const std::string& bytes) {
  // 4 characters per started group of 3 bytes, plus one for the NUL that EVP_EncodeBlock writes: 5
  // bytes give 4*2+1 = 9 slots and n = 8.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string unb64(const std::string& text) {
  // Decoded output is never longer than the text.
  std::string out(text.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return {};
  size_t len = static_cast<size_t>(n);
  // EVP_DecodeBlock also counts the bytes that the padding stands for. An 8-character text ending
  // in "==" gives n = 6, which these two checks cut to 4.
  if (!text.empty() && text.back() == '=') --len;
  if (text.size() > 1 && text[text.size() - 2] == '=') --len;
  out.resize(len);
  return out;
}

}  // namespace sigvale::test
