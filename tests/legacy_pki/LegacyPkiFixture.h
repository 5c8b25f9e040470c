#pragma once
// One profile for the whole binary with certificates made by the openssl command (an RSA and an
// SM2 authority, leaves of both kinds) whose private keys sit in containers of the platform's
// software providers, so that the legacy objects run against real providers and OpenSSL checks
// what they produce.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "legacy/pki/CSPPrivateKey.h"
#include "legacy/pki/Cert.h"
#include "tests/support/OpenSslPki.h"
#include "tests/support/TempProfile.h"

namespace sigvale::test {

inline constexpr char16_t kLegacySm2Prov[] = u"Sigvale SM2 Software Cryptographic Provider v1.0";
inline constexpr char16_t kLegacyRsaProv[] = u"Microsoft Enhanced RSA and AES Cryptographic Provider";
inline constexpr uint32_t kLegacyRsaProvType = 24;
inline constexpr uint32_t kLegacySm2ProvType = 1;

// Base64 through OpenSSL's block coder (standard alphabet, no line breaks), independent of the
// server's own coder; unb64 gives "" for a malformed text.
std::string b64(const std::string& bytes);
std::string unb64(const std::string& text);

struct LegacyPkiWorld {
  std::unique_ptr<TempProfile> profile;
  std::unique_ptr<OpenSslPki> pki;
  KeySpec rsaCa{"rsa", 2048, "sha256"};
  KeySpec sm2Ca{"sm2"};
};

// Leaves made once: "rsa" (RSA 2048, key in container "rsa"), "rsa2" (another RSA key and
// container), "sm2" (SM2, container "sm2"), "sm2b" (SM2, container "sm2b"); "p256" (no container).
class LegacyPkiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

  static OpenSslPki& pki() { return *world().pki; }
  static const std::string& dir() { return world().profile->root(); }
  static legacy::Cert cert(const std::string& name);
  // The private key of a leaf, opened from its container, with the certificate's key attached
  // when attach is set.
  static std::unique_ptr<legacy::CSPPrivateKey> key(const std::string& name, bool attach = true);
  static legacy::Bytes bytes(const std::string& s) { return legacy::Bytes(s.begin(), s.end()); }
  static std::string str(const legacy::Bytes& b) { return std::string(b.begin(), b.end()); }

 private:
  static LegacyPkiWorld& world();
};

}  // namespace sigvale::test
