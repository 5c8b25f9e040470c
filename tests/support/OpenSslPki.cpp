/*
 * Drives the openssl command to make keys and certificates in one folder, naming each file after
 * its entity: name.key, name.pem, and for issued certificates name.csr and name.ext. makeCa and
 * issue both start with makeKey. signOptions picks the options for whichever key signs, so the
 * issuer's KeySpec must be passed again as caKey when issuing. der converts an existing PEM and
 * reads back the bytes.
 */
#include "tests/support/OpenSslPki.h"

#include "tests/support/Shell.h"
#include "tests/support/TempProfile.h"

namespace sigvale::test {

std::string OpenSslPki::signOptions(const KeySpec& key) {
  // RSA and P-256 keys sign with key.digest, e.g. " -sha256".
  if (key.alg == "sm2") return std::string(" -sm3 -sigopt distid:") + kSm2DistId;
  return " -" + key.digest;
}

void OpenSslPki::makeKey(const std::string& name, const KeySpec& key) {
  // Any alg other than "sm2" or "p256" makes an RSA key of key.bits bits.
  std::string algo = "-algorithm RSA -pkeyopt rsa_keygen_bits:" + std::to_string(key.bits);
  if (key.alg == "sm2") algo = "-algorithm SM2";
  if (key.alg == "p256") algo = "-algorithm EC -pkeyopt ec_paramgen_curve:P-256";
  mustRun("openssl genpkey " + algo + " -out " + shellQuote(this->key(name)));
}

void OpenSslPki::makeCa(const std::string& name, const KeySpec& key, const std::string& subject) {
  makeKey(name, key);
  // Self-signed for 3650 days, with a critical CA flag and key usage for signing certificates and
  // CRLs.
  mustRun("openssl req -x509 -new -key " + shellQuote(this->key(name)) + signOptions(key) + " -subj " +
          shellQuote(subject) + " -days 3650 -addext basicConstraints=critical,CA:TRUE" +
          " -addext keyUsage=keyCertSign,cRLSign -out " + shellQuote(pem(name)));
}

void OpenSslPki::issue(const std::string& name, const KeySpec& key, const std::string& subject, const std::string& ca,
                       const KeySpec& caKey, const std::string& extLines, const std::string& serial,
                       bool multiValueRdn) {
  makeKey(name, key);
  const std::string csr = path(name + ".csr");
  // The request is signed with the subject's own key and that key's sign options.
  mustRun("openssl req -new -key " + shellQuote(this->key(name)) + signOptions(key) + " -subj " + shellQuote(subject) +
          (multiValueRdn ? " -multivalue-rdn" : "") + " -out " + shellQuote(csr));
  // The serial is spliced in unquoted, exactly as given, e.g. "0x1001".
  std::string cmd = "openssl x509 -req -in " + shellQuote(csr) + " -CA " + shellQuote(pem(ca)) + " -CAkey " +
                    shellQuote(this->key(ca)) + signOptions(caKey) + " -set_serial " + serial + " -days 365";
  // For an SM2 subject key, openssl has to check the request's signature with the same identifier
  // it was signed with.
  if (key.alg == "sm2") cmd += std::string(" -vfyopt distid:") + kSm2DistId;
  // With extLines empty, no extension file is passed, which yields a v1 certificate.
  if (!extLines.empty()) {
    const std::string ext = path(name + ".ext");
    writeFile(ext, "[ext]\n" + extLines + "\n");
    cmd += " -extfile " + shellQuote(ext) + " -extensions ext";
  }
  mustRun(cmd + " -out " + shellQuote(pem(name)));
}

std::string OpenSslPki::der(const std::string& name) const {
  const std::string out = path(name + ".der");
  mustRun("openssl x509 -in " + shellQuote(pem(name)) + " -outform DER -out " + shellQuote(out));
  return readFile(out);
}

}  // namespace sigvale::test
