#pragma once
// Connections of the object server (private to the transport): the HTTP session that checks
// every request and either answers it or upgrades it to the WebSocket session of one object.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <functional>
#include <map>
#include <memory>

#include "platform/objsrv/CallThread.h"
#include "platform/objsrv/OriginApproval.h"
#include "platform/objsrv/SafetyPolicy.h"
#include "platform/objsrv/ServerModule.h"
#include "platform/objsrv/ServerSettings.h"

namespace sigvale::platform::objsrv {

// Lives on the I/O thread; only `calls` and `approval` hand work to other threads.
struct ServerState {
  ServerState(boost::asio::io_context& ioc, ServerModule& module, ServerSettings settings)
      : ioc(ioc),
        module(module),
        settings(std::move(settings)),
        origins(this->settings.allowedOrigins, this->settings.liveOrigins),
        calls(std::make_unique<CallThread>()),
        approval(std::make_unique<OriginApproval>(this->settings.displayName, this->settings.approvalProgram)) {}
  boost::asio::io_context& ioc;
  ServerModule& module;
  ServerSettings settings;
  OriginPolicy origins;
  std::unique_ptr<CallThread> calls;
  std::unique_ptr<OriginApproval> approval;
  uint32_t connections = 0;
  // Connections whose request has not been read and accepted yet, oldest first, each with the
  // way to drop it.
  std::map<uint64_t, std::function<void()>> handshaking;
  uint64_t nextHandshake = 0;
};

// Holds one of the server's connection places while a connection lives.
class ConnectionSlot {
 public:
  explicit ConnectionSlot(ServerState& st) : st_(st) { ++st_.connections; }
  ~ConnectionSlot() { --st_.connections; }
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;

 private:
  ServerState& st_;
};

// Starts serving one accepted connection.
void startSession(ServerState& st, boost::asio::ip::tcp::socket socket);

// Drops the oldest connection still in its handshake, freeing its place; false when there is none.
bool dropOldestHandshake(ServerState& st);

}  // namespace sigvale::platform::objsrv
