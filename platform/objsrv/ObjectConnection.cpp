#include "platform/objsrv/ObjectConnection.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "platform/objsrv/WireProtocol.h"

namespace sigvale::platform::objsrv {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

struct ObjectConnection::Impl {
  asio::io_context ioc;
  websocket::stream<tcp::socket> ws{ioc};
  int64_t nextId = 1;
  bool open = false;

  CallResult roundTrip(CallRequest req) {
    if (!open) return CallResult::fail(RPC_E_DISCONNECTED);
    // Ids start at 1 and rise with each request. A reply that carries another id, or cannot be
    // parsed, is a server fault, but the connection stays open.
    req.id = nextId++;
    beast::error_code ec;
    ws.text(true);
    ws.write(asio::buffer(encodeCallRequest(req)), ec);
    beast::flat_buffer buf;
    if (!ec) ws.read(buf, ec);
    if (ec) {
      open = false;
      return CallResult::fail(RPC_E_DISCONNECTED);
    }
    int64_t id = 0;
    CallResult result;
    if (!parseCallResult(beast::buffers_to_string(buf.data()), id, result) || id != req.id) {
      return CallResult::fail(RPC_E_SERVERFAULT);
    }
    return result;
  }
};

ObjectConnection::ObjectConnection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ObjectConnection::~ObjectConnection() { release(); }

HRESULT ObjectConnection::connect(uint16_t port, const std::string& clsidOrProgId,
                                  std::unique_ptr<ObjectConnection>& out, std::string& why) {
  auto impl = std::make_unique<Impl>();
  beast::error_code ec;
  // Only IPv4 loopback is tried, even when the server also listens on ::1.
  impl->ws.next_layer().connect(tcp::endpoint(asio::ip::address_v4::loopback(), port), ec);
  if (ec) {
    why = "cannot connect to 127.0.0.1:" + std::to_string(port) + ": " + ec.message();
    return CO_E_SERVER_EXEC_FAILURE;
  }
  websocket::permessage_deflate pmd;
  // Compression is switched off for this client, and a single incoming message may be at most 64
  // MiB.
  pmd.client_enable = false;
  impl->ws.set_option(pmd);
  impl->ws.read_message_max(64 * 1024 * 1024);
  websocket::response_type res;
  impl->ws.handshake(res, "127.0.0.1:" + std::to_string(port), "/" + clsidOrProgId, ec);
  if (ec) {
    why = "the server refused the object: HTTP " + std::to_string(res.result_int()) + " " + res.body();
    // HTTP 404 means the server does not serve the class, which tryConnect treats as final; any
    // other refusal counts as a failure to start or reach the server.
    return res.result_int() == 404 ? REGDB_E_CLASSNOTREG : CO_E_SERVER_EXEC_FAILURE;
  }
  impl->open = true;
  out.reset(new ObjectConnection(std::move(impl)));
  return S_OK;
}

CallResult ObjectConnection::call(std::u16string_view name, std::vector<Variant> args) {
  CallRequest req;
  req.op = CallOp::Call;
  req.name = std::u16string(name);
  req.args = std::move(args);
  return impl_->roundTrip(std::move(req));
}

CallResult ObjectConnection::callDispid(int32_t dispid, std::vector<Variant> args) {
  CallRequest req;
  req.op = CallOp::Call;
  req.dispid = dispid;
  req.args = std::move(args);
  return impl_->roundTrip(std::move(req));
}

CallResult ObjectConnection::get(std::u16string_view name) {
  CallRequest req;
  req.op = CallOp::Get;
  req.name = std::u16string(name);
  return impl_->roundTrip(std::move(req));
}

HRESULT ObjectConnection::idOfName(std::u16string_view name, int32_t& dispid) {
  CallRequest req;
  req.op = CallOp::Ids;
  req.name = std::u16string(name);
  const CallResult r = impl_->roundTrip(std::move(req));
  if (!r.succeeded()) return r.hr;
  // The server answers a name lookup with an integer, and any other value type counts as a server
  // fault.
  const auto* v = std::get_if<int64_t>(&r.value);
  if (v == nullptr) return RPC_E_SERVERFAULT;
  dispid = static_cast<int32_t>(*v);
  return S_OK;
}

void ObjectConnection::release() {
  // Clearing open first makes release run only once: after an explicit release or a transport
  // error, the destructor sends nothing. A failing close is ignored.
  if (!impl_ || !impl_->open) return;
  impl_->open = false;
  beast::error_code ec;
  impl_->ws.close(websocket::close_code::normal, ec);
}

}  // namespace sigvale::platform::objsrv
