// LumSigvale: the legacy certificate assistant's local object server.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "legacy/com/LegacyIdentity.h"
#include "legacy/util/HandshakeSecrets.h"
#include "platform/objsrv/ServerMain.h"

namespace {

// "-RegServer" / "/RegServerPerUser" (any case): registration also creates the handshake
// settings when they are absent.
bool isRegistration(const std::string& arg) {
  if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) return false;
  std::string word = arg.substr(1);
  std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
  return word == "regserver" || word == "regserverperuser";
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int rc = sigvale::platform::objsrv::serverMain(sigvale::legacy::legacyServer(), args);
  if (rc == 0 && std::any_of(args.begin(), args.end(), isRegistration)) {
    if (sigvale::legacy::ensureHandshakeSecrets() != 0) {
      std::fprintf(stderr, "LumSigvale: the handshake settings could not be created\n");
      return 1;
    }
  }
  return rc;
}
