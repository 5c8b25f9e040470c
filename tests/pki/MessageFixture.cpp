/*
 * Builds the shared test PKI for the message tests. SetUpTestSuite registers the SM OIDs on every
 * call; then, only while pki_ is still null, it creates a temporary profile directory and issues
 * the RSA and SM2 CAs and users through OpenSslPki. The static dir_ and pki_ outlive each suite,
 * so later suites reuse the same keys and certificates. cert and scratch read and write under that
 * directory.
 */
#include "tests/pki/MessageFixture.h"

#include "core/gateway/SmOids.h"

namespace sigvale::test {

std::unique_ptr<TempProfile> MessageFixture::dir_;
std::unique_ptr<OpenSslPki> MessageFixture::pki_;

namespace {
const KeySpec kRsa{"rsa", 2048, "sha256"};
const KeySpec kSm2{"sm2", 0, ""};
}  // namespace

void MessageFixture::SetUpTestSuite() {
  addSmOids();
  if (pki_) return;
  dir_ = std::make_unique<TempProfile>();
  pki_ = std::make_unique<OpenSslPki>(dir_->root());
  OpenSslPki& p = *pki_;
  p.makeCa("rsaCa", kRsa, "/C=CN/O=Acme/CN=Message RSA CA");
  p.issue("rsaUser", kRsa, "/C=CN/O=Acme/CN=Rita", "rsaCa", kRsa, "keyUsage=digitalSignature,keyEncipherment",
          "0x00A1");
  p.makeCa("sm2Ca", kSm2, "/C=CN/O=Acme/CN=Message SM2 CA");
  p.issue("sm2User", kSm2, "/C=CN/O=Acme/CN=Sun", "sm2Ca", kSm2, "keyUsage=digitalSignature,keyEncipherment",
          "0x0123");
  p.makeCa("otherCa", kRsa, "/C=CN/O=Acme/CN=Message RSA CA");  // same name, other key
  p.makeCa("otherSm2Ca", kSm2, "/C=CN/O=Acme/CN=Other SM2 CA");
}

Cert MessageFixture::cert(const std::string& name) {
  Cert c;
  // On a parse failure the name is reported, and the returned Cert stays empty.
  EXPECT_EQ(c.init(BinData(pki().der(name))), 0u) << name;
  return c;
}

std::string MessageFixture::scratch(const std::string& name, const std::string& bytes) {
  const std::string path = pki().path(name);
  writeFile(path, bytes);
  return path;
}

}  // namespace sigvale::test
