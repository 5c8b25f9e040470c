#pragma once
// Administration of software tokens, as the tool offers it.
#include <ostream>
#include <string>

#include "softskf/SkfTypes.h"
#include "softskf/TokenModel.h"

namespace softskf::tool {

struct InitOptions {
  std::string token;
  std::string label;
  std::string serial;  // random when empty
  std::string app = "SIGVALE";
  std::string soPin;
  std::string userPin;
  uint32_t soRetry = 10;
  uint32_t userRetry = 6;
  uint32_t kdfIterations = TokenRecord{}.kdfIterations;
};

ULONG initToken(const InitOptions& o);
void listAll(std::ostream& out);
ULONG showToken(const std::string& token, std::ostream& out);
// Container changes prove the user PIN of the application first, as the SKF calls do.
ULONG deleteContainer(const std::string& token, const std::string& app, const std::string& container,
                      const std::string& userPin);
ULONG importCertificate(const std::string& token, const std::string& app, const std::string& container, bool signSlot,
                        const std::string& certFile, const std::string& userPin);

// A readable name for a result code.
std::string codeText(ULONG rv);

}  // namespace softskf::tool
