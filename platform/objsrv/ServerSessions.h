#pragma once
// Connections of the object server (private to the transport): the HTTP session that checks
// every request and either answers it or upgrades it to the WebSocket session of one object.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <memory>

#include "platform/objsrv/SafetyPolicy.h"
#include "platform/objsrv/ServerModule.h"
#include "platform/objsrv/ServerSettings.h"

namespace sigvale::platform::objsrv {

struct ServerState {
  ServerState(boost::asio::io_context& ioc, ServerModule& module, ServerSettings settings)
      : ioc(ioc), module(module), settings(std::move(settings)), origins(this->settings.allowedOrigins) {}
  boost::asio::io_context& ioc;
  ServerModule& module;
  ServerSettings settings;
  OriginPolicy origins;
  uint32_t connections = 0;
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

}  // namespace sigvale::platform::objsrv
