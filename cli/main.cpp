// sigvale: command-line host of the core library.
#include <iostream>
#include <string>
#include <vector>

#include "cli/AdminCommands.h"
#include "cli/CallCommand.h"
#include "platform/crypto/Providers.h"

namespace {

// Prints the top-level commands, then each command group's own usage text.
void printUsage() {
  std::cout << "sigvale - command-line host of the sigvale core library\n\n"
               "commands:\n"
               "  call ROUTE [JSON] [--utf16] [--lib PATH]   send one request, print the answer\n"
               "  routes [--lib PATH] [--json]               the routes of the core library and their fields\n"
               "  --help                                     this text\n\n";
  sigvale::cli::printCallUsage();
  std::cout << "\n";
  sigvale::cli::printRoutesUsage();
  // Buffered output is flushed before printAdminUsage writes its part.
  std::cout << "\n" << std::flush;
  sigvale::cli::printAdminUsage();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    printUsage();
    // No arguments at all is a usage error with exit code 64; asking for help explicitly exits
    // with 0.
    return args.empty() ? 64 : 0;
  }
  const std::string command = args[0];
  // The command word is removed so each run function sees only its own arguments.
  args.erase(args.begin());
  if (command == "call") return sigvale::cli::runCall(args);
  if (command == "routes") return sigvale::cli::runRoutes(args);
  // Administration sees the profile as any other first use leaves it: with the built-in providers.
  if (command == "store" || command == "provider" || command == "container" || command == "reg") {
    sigvale::platform::ensureDefaultProviders();
  }
  if (command == "store") return sigvale::cli::runStore(args);
  if (command == "provider") return sigvale::cli::runProvider(args);
  if (command == "container") return sigvale::cli::runContainer(args);
  if (command == "reg") return sigvale::cli::runReg(args);
  std::cerr << "sigvale: unknown command '" << command << "' (see sigvale --help)\n";
  // An unknown command shares the no-argument exit code, 64.
  return 64;
}
