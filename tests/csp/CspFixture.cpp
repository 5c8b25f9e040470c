/*
 * Gives each CSP test a fresh profile with a pki directory, an OpenSSL-command CA inside it, and
 * one core client shared by the whole process. Routes are reached through call, which checks the
 * gateway code and always returns a JSON object. A certificate is made by decoding a Base64
 * request to DER, converting it to PEM, writing an [ext] section file and having openssl x509 sign
 * it with the named CA under the next serial number. requestAndIssue feeds the genCsr route's
 * request into that path.
 */
#include "tests/csp/CspFixture.h"

#include <fmt/format.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <cstdio>

#include "core/gateway/Base64.h"
#include "platform/registry/Registry.h"
#include "platform/text/Utf.h"
#include "tests/support/Shell.h"

namespace sigvale::test {

// The pki directory is created with mode 0700 before OpenSslPki is built on it, so the key files
// the openssl command writes there are readable only by the owner.
void CspFixture::SetUp() {
  profile_ = std::make_unique<TempProfile>();
  const std::string dir = profile_->path("pki");
  ::mkdir(dir.c_str(), 0700);
  pki_ = std::make_unique<OpenSslPki>(dir);
}

// Teardown runs in reverse order: the CA goes first, then the registry databases are closed, and
// the profile is released last.
void CspFixture::TearDown() {
  pki_.reset();
  platform::registryCloseDatabases();
  profile_.reset();
}

// A function-local static is built once on first use and shared by every test in the process, so
// all routes run against one core instance.
const CoreClient& CspFixture::core() {
  static const CoreClient client;
  return client;
}

// Gateway failures and unparsable answers are recorded as non-fatal failures that name the route
// and params. A non-object answer is replaced by an empty object, so retCode on it yields its
// sentinel instead of reading a wrong type.
rapidjson::Document CspFixture::call(const std::string& route, const std::string& params) const {
  const Answer a = core().callU8(route, params);
  EXPECT_EQ(a.code, 0u) << route << " " << params;
  rapidjson::Document doc;
  doc.Parse(a.json.c_str());
  EXPECT_TRUE(doc.IsObject()) << a.json;
  if (!doc.IsObject()) doc.SetObject();
  return doc;
}

std::string CspFixture::issueFromCsr(const std::string& csrB64, const std::string& name, const std::string& ca,
                                     const KeySpec& caKey, const std::string& extLines) {
  const std::string der = pki().path(name + ".csr.der");
  const std::string pem = pki().path(name + ".csr.pem");
  writeFile(der, unb64(csrB64));
  mustRun("openssl req -inform DER -in " + shellQuote(der) + " -out " + shellQuote(pem));
  const std::string ext = pki().path(name + ".ext");
  writeFile(ext, "[ext]\n" + extLines + "\n");
  // The serial is pre-incremented, so the first certificate gets 0x2001 and the next 0x2002. For
  // an SM2 CA, -vfyopt distid lets openssl check the request's SM2 signature with the same
  // distinguishing ID.
  mustRun("openssl x509 -req -in " + shellQuote(pem) + " -CA " + shellQuote(pki().pem(ca)) + " -CAkey " +
          shellQuote(pki().key(ca)) + OpenSslPki::signOptions(caKey) + " -set_serial " + std::to_string(++serial_) + " -days 30" +
          (caKey.alg == "sm2" ? std::string(" -vfyopt distid:") + kSm2DistId : "") + " -extfile " + shellQuote(ext) + " -extensions ext -out " +
          shellQuote(pki().pem(name)));
  return pki().der(name);
}

std::string CspFixture::requestAndIssue(const std::u16string& prov, uint32_t provType, uint32_t keyAlg,
                                        uint32_t keySpec, const std::string& name, const std::string& ca,
                                        const KeySpec& caKey) {
  // The hash follows the key: keyAlg 17 asks for 0x21 and any other keyAlg asks for 0x32. Doubled
  // braces are fmt's escape for literal JSON braces.
  const auto a = call("/win/certStore/genCsr",
                      fmt::format(R"({{"mode":1,"subject":"CN={}","provName":"{}","provType":{},"containerName":"",)"
                                  R"("keySpec":{},"keyAlg":{},"hashAlg":{},"opation":0}})",
                                  name, u8(prov), provType, keySpec, keyAlg, keyAlg == 17 ? 0x21 : 0x32));
  EXPECT_EQ(retCode(a), 0u);
  // Stops before the CA step when genCsr failed, so csrInfo is never read from an error answer and
  // the caller gets an empty DER.
  if (retCode(a) != 0) return {};
  return issueFromCsr(a["csrInfo"]["b64"].GetString(), name, ca, caKey);
}

rapidjson::Document CspFixture::installSingle(const std::string& der, bool saveToCsp) {
  // fmt prints saveToCsp as true or false, which are JSON literals. No P7 is sent and no chain is
  // installed.
  return call("/win/certStore/installSignCert",
              fmt::format(R"({{"certStoreName":"My","b64SignCertP7":"","b64SignCert":"{}","installCertChain":false,)"
                          R"("saveUserCertToCSP":{}}})",
                          b64(der), saveToCsp));
}

Cert CspFixture::loadCert(const std::string& name) {
  Cert c;
  const std::string der = pki().der(name);
  EXPECT_EQ(c.init(reinterpret_cast<const unsigned char*>(der.data()), der.size()), 0u);
  return c;
}

std::string CspFixture::pubKeyPem(const std::string& name) {
  const std::string out = pki().path(name + ".pub.pem");
  mustRun("openssl x509 -in " + shellQuote(pki().pem(name)) + " -pubkey -noout -out " + shellQuote(out));
  return out;
}

std::string CspFixture::b64(const std::string& bytes) { return b64Encode(bytes.data(), bytes.size()); }

std::string CspFixture::unb64(const std::string& text) {
  BinData out;
  // A failed decode is recorded together with the text, and the function still returns whatever
  // out holds.
  EXPECT_TRUE(b64Decode(text, out)) << text;
  return std::string(out.view());
}

uint32_t retCode(const rapidjson::Value& answer) {
  // 0xDEADBEEF is returned when retCode is missing or not unsigned, so any check for 0 fails
  // instead of passing on an incomplete answer.
  return answer.HasMember("retCode") && answer["retCode"].IsUint() ? answer["retCode"].GetUint() : 0xDEADBEEF;
}

// Returns empty when the file cannot be opened or holds no readable private key.
std::string privateKeyBytes(const std::string& pemPath) {
  FILE* f = std::fopen(pemPath.c_str(), "r");
  if (f == nullptr) return {};
  EVP_PKEY* pkey = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  std::string out;
  if (pkey != nullptr && EVP_PKEY_get_base_id(pkey) != EVP_PKEY_RSA) {  // SM2 (loaded as EC)
    BIGNUM* d = nullptr;
    unsigned char buf[32];
    // BN_bn2binpad left-pads d to exactly 32 bytes, so a 31-byte scalar gains one leading zero. A
    // scalar over 32 bytes gives -1 and leaves out empty.
    if (EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_PRIV_KEY, &d) && BN_bn2binpad(d, buf, 32) == 32) {
      out.assign(reinterpret_cast<char*>(buf), 32);
    }
    BN_free(d);
  } else if (pkey != nullptr) {
    unsigned char* der = nullptr;
    // With *der null, i2d_PrivateKey allocates the buffer itself; the bytes are copied into out
    // and the buffer is then released.
    const int len = i2d_PrivateKey(pkey, &der);  // PKCS#1 for an RSA key
    if (len > 0) out.assign(reinterpret_cast<char*>(der), len);
    OPENSSL_free(der);
  }
  EVP_PKEY_free(pkey);
  return out;
}

std::string u8(const std::u16string& s) { return text::toU8(s); }

}  // namespace sigvale::test
