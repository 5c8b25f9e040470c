#pragma once
// The token edition as a web page reaches it: a copy in a folder of its own with the PIN dialog
// beside it, the fixed token provider registered as softskf.so, and software tokens enrolled
// through the standard edition's "/skf/" routes against a CA run with openssl.
#include <rapidjson/document.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/skf/SkfTestSupport.h"
#include "tests/support/CoreClient.h"
#include "tests/support/OpenSslPki.h"

namespace sigvale::test {

inline constexpr const char* kTokenProvider = "QUILLON KeyNG CSP For Norka V2.0";

// A copy of the token edition (debug log on) with kelui.so beside it; one per process.
struct TokenEditionCopy {
  TokenEditionCopy();
  ~TokenEditionCopy();
  std::filesystem::path dir;
  std::unique_ptr<CoreClient> core;
};
TokenEditionCopy& tokenEdition();

// Base64 text of bytes, and bytes of Base64 text.
std::string b64Of(const std::string& bytes);
std::string bytesOfB64(const std::string& text);

// One enrolled user: the DER of its signature and encryption certificates and the serial text.
struct TokenUser {
  std::string signDer, encDer, serial;
};

class TokenWorld {
 public:
  TokenWorld();

  // Registers softskf.so as the token provider (registry, one softskf-tool command).
  void registerProvider() const;
  // Enrols the first empty token with an SM2 signature certificate (serial given as hex digits,
  // e.g. "1A2B"; extLines: its extension section, may be empty) and, when withEnc, an encryption
  // certificate whose key the CA made (name-enc.key).
  TokenUser enrol(const std::string& name, const std::string& cn, const std::string& serialHex, bool withEnc,
                  const std::string& extLines = "");

  // A call to the token edition whose export must succeed; the answer text and its document.
  std::string callText(const std::string& route, const std::string& params) const;
  rapidjson::Document call(const std::string& route, const std::string& params) const;

  TempProfile profile;
  PinProgram dialog{profile};
  OpenSslPki pki{profile.root()};
  KeySpec caKey{"sm2"};

 private:
  rapidjson::Document standard(const std::string& route, const std::string& params) const;
  CoreClient standard_;
};

}  // namespace sigvale::test
