#pragma once
// Routes called through the built core library, with the openssl command as the peer: it makes
// the certificates and keys, signs what the routes verify and decrypts what they encrypt.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <memory>
#include <string>

#include "tests/support/CoreClient.h"
#include "tests/support/OpenSslPki.h"
#include "tests/support/TempProfile.h"

namespace sigvale::test {

class ServiceFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite();

  // Calls a route with UTF-8 JSON parameters; expects the gateway to accept it and returns the
  // parsed answer.
  rapidjson::Document call(const std::string& route, const std::string& params) const;

  static OpenSslPki& pki() { return *pki_; }
  static const CoreClient& core() { return *core_; }
  static std::string b64(const std::string& bytes);
  static std::string certB64(const std::string& name) { return b64(pki().der(name)); }
  // A scratch path in the suite's folder.
  static std::string scratch(const std::string& name) { return pki().path(name); }

 private:
  static std::unique_ptr<TempProfile> dir_;
  static std::unique_ptr<OpenSslPki> pki_;
  static std::unique_ptr<CoreClient> core_;
};

// Retcode and retMsg of an answer, for one-line checks.
uint32_t retCode(const rapidjson::Document& answer);

}  // namespace sigvale::test
