// sigvale origins: the page origins the object servers serve without asking.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/AdminCommands.h"
#include "platform/objsrv/ApprovedOrigins.h"

namespace sigvale::cli {

namespace objsrv = platform::objsrv;

// Dispatches on the first argument and on the exact argument count. It returns 0 on success, 65
// for a malformed origin, 1 when storing or revoking fails, and 64 for any other form of the
// command, including extra arguments.
int runOrigins(const std::vector<std::string>& args) {
  const std::string verb = args.empty() ? "" : args[0];
  if (verb == "list" && args.size() == 1) {
    for (const auto& o : objsrv::userApprovedOrigins()) std::printf("%s\n", o.c_str());
    return 0;
  }
  if (verb == "allow" && args.size() == 2) {
    // The form is checked before approveOrigin, so a malformed origin never reaches the store.
    if (!objsrv::isWellFormedOrigin(args[1])) {
      std::fprintf(stderr, "sigvale: '%s' is not an origin like https://ca.example or http://127.0.0.1:8080\n",
                   args[1].c_str());
      return 65;
    }
    if (!objsrv::approveOrigin(args[1])) {
      std::fprintf(stderr, "sigvale: cannot store the origin\n");
      return 1;
    }
    return 0;
  }
  if (verb == "revoke" && args.size() == 2) {
    if (!objsrv::revokeOrigin(args[1])) {
      std::fprintf(stderr, "sigvale: '%s' is not on the list\n", args[1].c_str());
      return 1;
    }
    return 0;
  }
  std::fprintf(stderr, "usage: sigvale origins list | allow ORIGIN | revoke ORIGIN\n");
  return 64;
}

}  // namespace sigvale::cli
