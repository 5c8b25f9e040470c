#pragma once
// The loopback transport of a local object server: one WebSocket connection per object at
// /{CLSID} or /{ProgID}, and POST /{CLSID}/call for a one-shot call. Connections are served on
// the thread that runs the server; objects are called on the server's call thread, one call at
// a time (the single apartment).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/objsrv/ServerModule.h"
#include "platform/objsrv/ServerSettings.h"

namespace sigvale::platform::objsrv {

class ObjectServer {
 public:
  ObjectServer(ServerModule& module, ServerSettings settings);
  ~ObjectServer();
  ObjectServer(const ObjectServer&) = delete;
  ObjectServer& operator=(const ObjectServer&) = delete;

  // Takes the listening sockets a service manager handed over (LISTEN_FDS), else binds
  // 127.0.0.1 and ::1 at the settings' port. False with a reason when nothing can listen.
  bool listen(std::string& why);
  uint16_t port() const;

  // Serves until the server has had no object for the idle delay (counted from the start
  // too when `idleFromStart`), or until stop(). Then stops accepting, waits a second for
  // the last answers to leave, and returns.
  void run(bool idleFromStart);
  // After run(): a call had not ended in time. The process must then end without running
  // destructors (the call thread still uses the objects).
  bool callStillRunning() const;
  // May be called from any thread.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sigvale::platform::objsrv
