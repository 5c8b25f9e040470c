#include "tests/csp/CspFixture.h"

#include <sys/stat.h>

#include "core/gateway/Base64.h"
#include "platform/registry/Registry.h"
#include "platform/text/Utf.h"
#include "tests/support/Shell.h"

namespace sigvale::test {

void CspFixture::SetUp() {
  profile_ = std::make_unique<TempProfile>();
  const std::string dir = profile_->path("pki");
  ::mkdir(dir.c_str(), 0700);
  pki_ = std::make_unique<OpenSslPki>(dir);
}

void CspFixture::TearDown() {
  pki_.reset();
  platform::registryCloseDatabases();
  profile_.reset();
}

const CoreClient& CspFixture::core() {
  static const CoreClient client;
  return client;
}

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
  mustRun("openssl x509 -req -in " + shellQuote(pem) + " -CA " + shellQuote(pki().pem(ca)) + " -CAkey " +
          shellQuote(pki().key(ca)) + OpenSslPki::signOptions(caKey) + " -set_serial 0x2001 -days 30" +
          (caKey.alg == "sm2" ? std::string(" -vfyopt distid:") + kSm2DistId : "") + " -extfile " + shellQuote(ext) + " -extensions ext -out " +
          shellQuote(pki().pem(name)));
  return pki().der(name);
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
  EXPECT_TRUE(b64Decode(text, out)) << text;
  return std::string(out.view());
}

uint32_t retCode(const rapidjson::Value& answer) {
  return answer.HasMember("retCode") && answer["retCode"].IsUint() ? answer["retCode"].GetUint() : 0xDEADBEEF;
}

std::string u8(const std::u16string& s) { return text::toU8(s); }

}  // namespace sigvale::test
