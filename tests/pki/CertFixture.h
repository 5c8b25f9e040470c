#pragma once
// Certificates made once per test binary with the openssl command, and the command's own view of
// them (identifier, serial, validity) as golden answers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/gateway/Json.h"
#include "platform/text/Utf.h"
#include "tests/support/OpenSslPki.h"
#include "tests/support/TempProfile.h"

namespace sigvale::test {

inline const KeySpec kRsaKey{"rsa", 2048, "sha256"};
inline const KeySpec kSm2Key{"sm2", 0, ""};

// Subject of the RSA user certificate and its renderings.
inline constexpr const char* kAliceSubject =
    "/C=CN/ST=Beijing/L=Haidian/O=Acme/OU=Dev/OU=Ops/CN=Alice/emailAddress=alice@example.com";

class CertFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

  static OpenSslPki& pki() { return *pki_; }
  // What the openssl command says about a certificate made by the fixture.
  static std::string opensslCertId(const std::string& name);
  static std::string opensslSerial(const std::string& name);
  static long long opensslTime(const std::string& name, const char* which);  // "startdate"/"enddate"
  static std::string opensslB64(const std::string& name);

 private:
  static std::unique_ptr<TempProfile> dir_;
  static std::unique_ptr<OpenSslPki> pki_;
};

// JSON produced by a writer callback, as UTF-8.
template <class F>
std::string jsonOf(F&& write) {
  JsonBuffer buf;
  JsonWriter w(buf);
  write(w);
  return text::toU8(std::u16string_view(buf.GetString(), buf.GetSize() / sizeof(char16_t)));
}

}  // namespace sigvale::test
