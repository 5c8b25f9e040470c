#pragma once
// RSA and SM2 CAs and users made once per test binary with the openssl command, for the message
// and CRL tests: rsaCa issues rsaUser, sm2Ca issues sm2User; otherCa and otherSm2Ca issue nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/gateway/BinData.h"
#include "core/pki/Cert.h"
#include "tests/support/OpenSslPki.h"
#include "tests/support/TempProfile.h"

namespace sigvale::test {

class MessageFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite();

  static OpenSslPki& pki() { return *pki_; }
  static Cert cert(const std::string& name);
  static BinData bytes(const std::string& s) { return BinData(s); }
  // Writes bytes to a scratch file and returns its path.
  static std::string scratch(const std::string& name, const std::string& bytes);

 private:
  static std::unique_ptr<TempProfile> dir_;
  static std::unique_ptr<OpenSslPki> pki_;
};

}  // namespace sigvale::test
