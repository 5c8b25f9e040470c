// sigvalenativeactivex: the browser bridge's local object server.
#include <cstdio>
#include <string>
#include <vector>

#include "bridge/BridgeIdentity.h"
#include "platform/objsrv/ServerMain.h"

namespace {

const char* kHelp =
    "usage: sigvalenativeactivex [SWITCH]\n"
    "  The browser bridge: a local object server on loopback that passes requests from web\n"
    "  pages to the core library beside it. Without a switch it serves until its last object is\n"
    "  released (settings under HKCU\\Software\\Sigvale\\ObjectServers\\sigvalenativeactivex).\n"
    "switches:\n"
    "  /RegServer            register the server for the machine\n"
    "  /UnregServer          remove the machine registration\n"
    "  /RegServerPerUser     register the server for the current user\n"
    "  /UnregServerPerUser   remove the current user's registration\n"
    "  -Embedding            started by a client's activation: end when no client comes\n"
    "  --help                this text\n"
    "Registration switches exit with 0, or with the low byte of the failure's HRESULT.\n";

bool asksForHelp(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h" || a == "/?" || a == "-?" || a == "/help") return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (asksForHelp(args)) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  return sigvale::platform::objsrv::serverMain(sigvale::bridge::bridgeServer(), args);
}
