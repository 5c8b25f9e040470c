#pragma once
// Each test gets its own profile root, a test CA made with the openssl command, the built core
// library to call routes on, and helpers that turn requests into issued certificates.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <memory>
#include <string>

#include "core/pki/Cert.h"
#include "tests/support/CoreClient.h"
#include "tests/support/OpenSslPki.h"
#include "tests/support/TempProfile.h"

namespace sigvale::test {

inline constexpr char16_t kSm2Prov[] = u"Sigvale SM2 Software Cryptographic Provider v1.0";
inline constexpr char16_t kRsaProv[] = u"Microsoft Enhanced RSA and AES Cryptographic Provider";
inline constexpr uint32_t kRsaProvType = 24;
inline constexpr uint32_t kB64Msg = 0x00020001;
inline constexpr uint32_t kUtf8Msg = 0x00080001;

class CspFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Calls a route; expects the gateway to accept the call and returns the parsed answer.
  rapidjson::Document call(const std::string& route, const std::string& params) const;
  static const CoreClient& core();

  OpenSslPki& pki() { return *pki_; }
  const TempProfile& profile() const { return *profile_; }
  // Issues a certificate named `name` for a DER request (Base64), by the CA `ca` of spec caKey.
  std::string issueFromCsr(const std::string& csrB64, const std::string& name, const std::string& ca,
                           const KeySpec& caKey, const std::string& extLines = "keyUsage=digitalSignature");
  Cert loadCert(const std::string& name);
  // Runs a request through "/win/certStore/genCsr" (new key), has the CA `ca` issue it as `name`
  // and returns the certificate's DER; the certificate is not installed.
  std::string requestAndIssue(const std::u16string& prov, uint32_t provType, uint32_t keyAlg, uint32_t keySpec,
                              const std::string& name, const std::string& ca, const KeySpec& caKey);
  // installSignCert of a single certificate; the answer.
  rapidjson::Document installSingle(const std::string& der, bool saveToCsp);
  // The certificate's public key as a PEM file for the openssl command.
  std::string pubKeyPem(const std::string& name);

  static std::string b64(const std::string& bytes);
  static std::string unb64(const std::string& text);

 private:
  std::unique_ptr<TempProfile> profile_;
  std::unique_ptr<OpenSslPki> pki_;
  int serial_ = 0x2000;  // every issued certificate gets its own serial number
};

uint32_t retCode(const rapidjson::Value& answer);
// A PEM private key as an authority hands it out: the 32-byte SM2 scalar, or the DER PKCS#1
// RSAPrivateKey.
std::string privateKeyBytes(const std::string& pemPath);
// The UTF-16 name as the JSON text of a request.
std::string u8(const std::u16string& s);

}  // namespace sigvale::test
