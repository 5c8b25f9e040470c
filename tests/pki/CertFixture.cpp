/*
 * Creates an RSA CA and an SM2 CA, each with one user certificate, once per test binary in a
 * temporary profile. The helpers ask the openssl command about those certificates, and tests use
 * the answers as the expected values for the model. The static pointers outlive every suite:
 * SetUpTestSuite returns early once they exist, and TearDownTestSuite leaves them in place.
 */
#include "tests/pki/CertFixture.h"

#include <algorithm>
#include <cctype>

#include "tests/support/Shell.h"

namespace sigvale::test {

std::unique_ptr<TempProfile> CertFixture::dir_;
std::unique_ptr<OpenSslPki> CertFixture::pki_;

void CertFixture::SetUpTestSuite() {
  if (pki_) return;
  dir_ = std::make_unique<TempProfile>();
  pki_ = std::make_unique<OpenSslPki>(dir_->root());
  OpenSslPki& p = *pki_;
  p.makeCa("rsaCa", kRsaKey, "/C=CN/O=Acme/CN=Test RSA CA");
  // The serial is given as 0x00A1; the certificate tests expect its leading zero byte to vanish in
  // the shown "A1".
  p.issue("alice", kRsaKey, kAliceSubject, "rsaCa", kRsaKey,
          "keyUsage=critical,digitalSignature,nonRepudiation\n"
          "extendedKeyUsage=clientAuth,emailProtection\n"
          "crlDistributionPoints=URI:http://crl.example.com/ca.crl\n"
          "1.2.156.102001.1.1=ASN1:UTF8String:ID-12345\n"
          "1.2.156.102001.1.4=ASN1:PRINTABLESTRING:P4\n",
          "0x00A1");
  p.makeCa("sm2Ca", kSm2Key, "/C=CN/O=Acme/CN=Test SM2 CA");
  p.issue("bob", kSm2Key, "/C=CN/O=Acme/CN=Bob", "sm2Ca", kSm2Key, "keyUsage=keyEncipherment,dataEncipherment",
          "0");
}

void CertFixture::TearDownTestSuite() {}

std::string CertFixture::opensslCertId(const std::string& name) {
  // openssl dgst -r prints the digest and then a file marker, so cutting at 64 characters keeps
  // only the hex SHA-256 of the DER. Those characters are upper-cased below.
  std::string out = mustRun("openssl x509 -in " + shellQuote(pki().pem(name)) +
                            " -outform DER | openssl dgst -sha256 -r | cut -c1-64");
  out.erase(std::remove(out.begin(), out.end(), '\n'), out.end());
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return out;
}

std::string CertFixture::opensslSerial(const std::string& name) {
  // openssl prints "serial=..." and cut keeps the part after the equals sign.
  std::string out = mustRun("openssl x509 -in " + shellQuote(pki().pem(name)) + " -noout -serial | cut -d= -f2");
  out.erase(std::remove(out.begin(), out.end(), '\n'), out.end());
  return out;
}

long long CertFixture::opensslTime(const std::string& name, const char* which) {
  // date -u -d turns openssl's notBefore or notAfter text into Unix seconds, which std::stoll then
  // reads.
  const std::string out = mustRun("date -u -d \"$(openssl x509 -in " + shellQuote(pki().pem(name)) + " -noout -" +
                                  which + " | cut -d= -f2)\" +%s");
  return std::stoll(out);
}

std::string CertFixture::opensslB64(const std::string& name) {
  // The -A option writes the base64 on a single line, and the erase below strips its final
  // newline.
  std::string out = mustRun("openssl x509 -in " + shellQuote(pki().pem(name)) + " -outform DER | openssl base64 -A");
  out.erase(std::remove(out.begin(), out.end(), '\n'), out.end());
  return out;
}

}  // namespace sigvale::test
