#include "platform/objsrv/ObjectServer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <optional>
#include <vector>

#include "platform/objsrv/PeerIdentity.h"
#include "platform/objsrv/ServerSessions.h"
#include "platform/objsrv/SocketHandover.h"

namespace sigvale::platform::objsrv {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Time left for the last answers to leave after the server stops accepting: after the last
// object went, and (shorter, so that a stop request is done within a second) after a signal.
constexpr std::chrono::milliseconds kExitGrace{1000};
constexpr std::chrono::milliseconds kSignalGrace{250};
constexpr std::chrono::milliseconds kCallGrace{300};

struct ObjectServer::Impl {
  Impl(ServerModule& module, ServerSettings settings)
      : ioc(std::make_unique<asio::io_context>(1)),
        st(*ioc, module, std::move(settings)),
        idleTimer(*ioc),
        exitTimer(*ioc) {}

  ~Impl() {
    // Sessions still pending release their objects while the context is torn down; nothing
    // must react to that any more.
    st.module.onCountZero(nullptr);
    st.approval.reset();
    st.calls.reset();
    acceptors.clear();
    idleTimer.reset();
    exitTimer.reset();
    ioc.reset();
  }

  bool listen(std::string& why) {
    std::vector<HandedSocket> handed;
    if (!takeHandedSockets(handed, why)) return false;
    boost::system::error_code ec;
    for (const auto& h : handed) {
      auto a = std::make_unique<tcp::acceptor>(*ioc);
      a->assign(h.family == AF_INET6 ? tcp::v6() : tcp::v4(), h.fd, ec);
      if (ec) {
        why = "cannot take the handed-over socket: " + ec.message();
        return false;
      }
      if (port == 0) port = h.port;
      acceptors.push_back(std::move(a));
    }
    if (!acceptors.empty()) return true;

    auto v4 = bindLoopback(asio::ip::address_v4::loopback(), st.settings.port, ec);
    if (!v4) {
      why = "cannot listen on 127.0.0.1:" + std::to_string(st.settings.port) + ": " + ec.message();
      return false;
    }
    port = v4->local_endpoint().port();
    acceptors.push_back(std::move(v4));
    // ::1 on the same port when the machine has IPv6 loopback; 127.0.0.1 alone otherwise.
    if (auto v6 = bindLoopback(asio::ip::address_v6::loopback(), port, ec)) acceptors.push_back(std::move(v6));
    return true;
  }

  std::unique_ptr<tcp::acceptor> bindLoopback(const asio::ip::address& addr, uint16_t p,
                                              boost::system::error_code& ec) {
    auto a = std::make_unique<tcp::acceptor>(*ioc);
    const tcp::endpoint ep(addr, p);
    a->open(ep.protocol(), ec);
    if (!ec && addr.is_v6()) a->set_option(asio::ip::v6_only(true), ec);
    if (!ec) a->set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) a->bind(ep, ec);
    if (!ec) a->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return nullptr;
    return a;
  }

  void accept(tcp::acceptor& a) {
    a.async_accept([this, &a](boost::system::error_code ec, tcp::socket s) {
      if (!a.is_open()) return;
      if (ec) {
        // Out of descriptors or memory: try again a little later instead of spinning.
        auto retry = std::make_shared<asio::steady_timer>(*ioc, std::chrono::milliseconds(50));
        retry->async_wait([this, &a, retry](boost::system::error_code) {
          if (a.is_open()) accept(a);
        });
        return;
      }
      // Another user's process is refused before a byte of its request is read. At the limit a
      // connection still in its handshake makes room (slow or idle ones cannot lock pages
      // out); with none, the newcomer is closed at once, so a flood cannot pile up state.
      const bool stranger = st.settings.ownUserOnly && !peerIsOwnUser(s.native_handle());
      if (stranger || (st.connections >= st.settings.maxConnections && !dropOldestHandshake(st))) {
        boost::system::error_code ignored;
        s.close(ignored);
      } else {
        startSession(st, std::move(s));
      }
      accept(a);
    });
  }

  void armIdle() {
    idleTimer->expires_after(std::chrono::milliseconds(st.settings.idleExitMs));
    idleTimer->async_wait([this](boost::system::error_code ec) {
      if (!ec && st.module.lockCount() == 0) shutDown(kExitGrace);
    });
  }

  // Revoke the class objects, stop accepting, let the last answers go, then end the loop.
  void shutDown(std::chrono::milliseconds grace) {
    st.module.revokeAll();
    for (auto& a : acceptors) {
      boost::system::error_code ignored;
      a->close(ignored);
    }
    exitTimer->expires_after(grace);
    exitTimer->async_wait([this](boost::system::error_code) { ioc->stop(); });
  }

  std::unique_ptr<asio::io_context> ioc;
  ServerState st;
  std::optional<asio::steady_timer> idleTimer;
  std::optional<asio::steady_timer> exitTimer;
  std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
  uint16_t port = 0;
  bool callLeftRunning = false;
};

ObjectServer::ObjectServer(ServerModule& module, ServerSettings settings)
    : impl_(std::make_unique<Impl>(module, std::move(settings))) {}

ObjectServer::~ObjectServer() = default;

bool ObjectServer::listen(std::string& why) { return impl_->listen(why); }

uint16_t ObjectServer::port() const { return impl_->port; }

void ObjectServer::run(bool idleFromStart) {
  impl_->st.module.onCountZero([this] { impl_->armIdle(); });
  impl_->st.module.resume();
  for (auto& a : impl_->acceptors) impl_->accept(*a);
  if (idleFromStart) impl_->armIdle();
  boost::asio::signal_set signals(*impl_->ioc, SIGINT, SIGTERM);
  signals.async_wait([this](boost::system::error_code ec, int) {
    if (!ec) impl_->shutDown(kSignalGrace);
  });
  impl_->ioc->run();
  impl_->callLeftRunning = !impl_->st.calls->stopWithin(kCallGrace);
}

bool ObjectServer::callStillRunning() const { return impl_->callLeftRunning; }

void ObjectServer::stop() { impl_->ioc->stop(); }

}  // namespace sigvale::platform::objsrv
