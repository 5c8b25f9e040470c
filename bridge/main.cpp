// sigvalenativeactivex: the browser bridge's local object server.
#include <string>
#include <vector>

#include "bridge/BridgeIdentity.h"
#include "platform/objsrv/ServerMain.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return sigvale::platform::objsrv::serverMain(sigvale::bridge::bridgeServer(), args);
}
