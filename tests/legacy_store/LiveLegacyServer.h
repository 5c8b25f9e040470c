#pragma once
// The legacy object served on loopback in this process, reached as a page's client reaches it.
#include <memory>
#include <string>
#include <thread>

#include "platform/objsrv/ObjectConnection.h"
#include "platform/objsrv/ObjectServer.h"

namespace sigvale::test {

class LiveLegacyServer {
 public:
  LiveLegacyServer();
  ~LiveLegacyServer();
  LiveLegacyServer(const LiveLegacyServer&) = delete;
  LiveLegacyServer& operator=(const LiveLegacyServer&) = delete;

  // reqHdl(route, params) on the object; a failed call is a test failure and gives "".
  std::string reqHdl(const std::string& route, const std::string& params);

 private:
  platform::objsrv::ServerModule module_;
  platform::objsrv::ObjectServer server_;
  std::thread serving_;
  std::unique_ptr<platform::objsrv::ObjectConnection> object_;
};

}  // namespace sigvale::test
