#pragma once
// Certificates and keys made with the openssl command, as an independent peer for tests:
// self-signed CAs and the certificates they issue, RSA or SM2, with chosen extensions.
#include <string>

namespace sigvale::test {

// The identifier OpenSSL signs and verifies SM2 with (the GM/T 0009 default).
inline constexpr const char* kSm2DistId = "1234567812345678";

struct KeySpec {
  std::string alg = "rsa";  // "rsa", "sm2" or "p256"
  int bits = 2048;          // RSA only
  std::string digest = "sha256";  // RSA and P-256 signing digest; SM2 always signs with SM3
};

class OpenSslPki {
 public:
  // Works in dir (which must exist).
  explicit OpenSslPki(std::string dir) : dir_(std::move(dir)) {}

  // Makes name.key and a self-signed name.pem.
  void makeCa(const std::string& name, const KeySpec& key, const std::string& subject);
  // Makes name.key and name.pem issued by the CA `ca` (made before, with its KeySpec `caKey`).
  // extLines: lines of an extension section ("keyUsage=..."), may be empty for a v1 certificate.
  void issue(const std::string& name, const KeySpec& key, const std::string& subject, const std::string& ca,
             const KeySpec& caKey, const std::string& extLines = "", const std::string& serial = "0x1001",
             bool multiValueRdn = false);

  std::string pem(const std::string& name) const { return dir_ + "/" + name + ".pem"; }
  std::string key(const std::string& name) const { return dir_ + "/" + name + ".key"; }
  std::string path(const std::string& file) const { return dir_ + "/" + file; }
  // DER bytes of name.pem.
  std::string der(const std::string& name) const;
  // Options that make `openssl` sign with this key the way the key's certificates are signed.
  static std::string signOptions(const KeySpec& key);

 private:
  void makeKey(const std::string& name, const KeySpec& key);
  std::string dir_;
};

}  // namespace sigvale::test
