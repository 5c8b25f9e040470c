/*
 * Serves the loopback HTTP connections. An HttpSession reads headers and body under size and time
 * limits, checks Host and Origin, and asks the user about an unlisted origin. It then routes a
 * WebSocket upgrade of "/{X}" to a WsSession, which keeps one object for the whole connection, or
 * a POST to "/{X}/call" to a one-shot call. Calls run through st.calls and their answers are
 * posted back to st.ioc, so sessions are released on the I/O thread. Connections still in the
 * handshake wait in st.handshaking under a rising number, so dropOldestHandshake can close one to
 * make room.
 */
#include "platform/objsrv/ServerSessions.h"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <optional>

#include "platform/objsrv/AsciiCase.h"
#include "platform/objsrv/WireProtocol.h"

namespace sigvale::platform::objsrv {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

namespace {

constexpr const char* kServerName = "sigvale-objsrv";

// Turns the settings' millisecond counts into durations for the timers.
std::chrono::milliseconds ms(uint32_t v) { return std::chrono::milliseconds(v); }

// The writer escapes the reason, so why = `bad "x"` gives {"error":"bad \"x\""}.
std::string errorBody(std::string_view why) {
  rapidjson::StringBuffer buf;
  rapidjson::Writer<rapidjson::StringBuffer> w(buf);
  w.StartObject();
  w.Key("error");
  w.String(why.data(), static_cast<rapidjson::SizeType>(why.size()));
  w.EndObject();
  return buf.GetString();
}

// Every answer is JSON, never cached, never sniffed into something a page could run.
// `corsOrigin` is set only for an origin the policy allows.
Response makeResponse(http::status status, std::string body, const std::string& corsOrigin) {
  // 11 is HTTP/1.1.
  Response res{status, 11};
  res.set(http::field::server, kServerName);
  res.set(http::field::content_type, "application/json; charset=utf-8");
  res.set("X-Content-Type-Options", "nosniff");
  res.set(http::field::cache_control, "no-store");
  if (!corsOrigin.empty()) {
    res.set(http::field::access_control_allow_origin, corsOrigin);
    res.set(http::field::vary, "Origin");
    res.set("Access-Control-Allow-Private-Network", "true");
  }
  // Each connection carries exactly one request; reply shuts down sending after the write.
  res.keep_alive(false);
  res.body() = std::move(body);
  // Sets Content-Length from the body.
  res.prepare_payload();
  return res;
}

// Returns -1 for anything that is not a hex digit, which parseTarget rejects.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct Target {
  std::string object;  // CLSID or ProgID
  bool call = false;   // "/{X}/call"
};

// "/{X}" or "/{X}/call", percent-decoded (browsers send braces as %7B and %7D).
std::optional<Target> parseTarget(std::string_view target) {
  // The query string is cut off before decoding, so an encoded "%3F" stays part of the path.
  target = target.substr(0, target.find('?'));
  if (target.empty() || target[0] != '/') return std::nullopt;
  std::string path;
  for (size_t i = 0; i < target.size(); ++i) {
    if (target[i] != '%') {
      path.push_back(target[i]);
      continue;
    }
    // Needs two hex digits after '%': "/a%7" or "/a%G1" is rejected whole.
    if (i + 2 >= target.size() || hexValue(target[i + 1]) < 0 || hexValue(target[i + 2]) < 0) return std::nullopt;
    // "%7B" gives 7*16+11 = 123, the '{' character.
    path.push_back(static_cast<char>(hexValue(target[i + 1]) * 16 + hexValue(target[i + 2])));
    i += 2;
  }
  Target t;
  // The leading '/' is dropped.
  std::string_view rest = std::string_view(path).substr(1);
  constexpr std::string_view kCall = "/call";
  // "/%7Bab%7D/call" decodes to "/{ab}/call", leaving rest "{ab}" with call set; a rest of just
  // "/call" is not long enough and then fails the '/' check below.
  if (rest.size() > kCall.size() && rest.substr(rest.size() - kCall.size()) == kCall) {
    t.call = true;
    rest.remove_suffix(kCall.size());
  }
  // The check runs after decoding, so an encoded '/' ("%2F") or NUL ("%00") cannot sneak a nested
  // or cut-short name through.
  if (rest.empty() || rest.find('/') != std::string_view::npos || rest.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  t.object = std::string(rest);
  return t;
}

bool isJsonContentType(std::string_view v) {
  // "application/json; charset=utf-8" becomes "application/json"; only trailing spaces are
  // trimmed, and the comparison ignores ASCII case.
  v = v.substr(0, v.find(';'));
  while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
  return equalsIgnoringAsciiCase(v, "application/json");
}

CallResult protocolError(const std::string& why) {
  ErrorInfo e;
  e.hr = E_INVALIDARG;
  // Each byte becomes one UTF-16 unit, which keeps ASCII reasons intact.
  e.description = std::u16string(why.begin(), why.end());
  return CallResult::fail(std::move(e));
}

// Makes an object for a connection: pages (a request with an Origin) get only objects that
// declare themselves safe for untrusted callers and data, as a browser insists.
std::unique_ptr<ObjectHandle> activate(ServerState& st, const ClassEntry& cls, const std::string& origin,
                                       http::status& failStatus, std::string& why) {
  // createObject gives null while the module is suspended or when the factory fails; that is a
  // 503.
  auto obj = st.module.createObject(cls);
  if (!obj) {
    failStatus = http::status::service_unavailable;
    why = "the class is not available";
    return nullptr;
  }
  if (!origin.empty()) {
    // Both bits are asked for in the supported and the enabled masks; if the object refuses, its
    // handle is dropped here and its lock goes with it.
    const uint32_t safe = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
    if (!succeeded((**obj).setInterfaceSafetyOptions(iids::kIDispatch, safe, safe))) {
      failStatus = http::status::forbidden;
      why = "the object is not safe for scripting";
      return nullptr;
    }
  }
  (**obj).setSite(origin);
  return obj;
}

CallResult accessDenied(const std::string& why) {
  ErrorInfo e;
  e.hr = E_ACCESSDENIED;
  e.description = std::u16string(why.begin(), why.end());
  return CallResult::fail(std::move(e));
}

class WsSession : public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(ServerState& st, beast::tcp_stream&& stream, std::unique_ptr<ConnectionSlot> slot,
            std::unique_ptr<ObjectHandle> object, std::string origin)
      : st_(st),
        ws_(std::move(stream)),
        slot_(std::move(slot)),
        object_(std::move(object)),
        origin_(std::move(origin)) {}

  void start(Request req) {
    // The HTTP timer is turned off; from here the WebSocket timeouts below govern the connection.
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout t{};
    t.handshake_timeout = ms(st_.settings.handshakeTimeoutMs);
    t.idle_timeout = ms(st_.settings.idleTimeoutMs);
    // With no pings, a client that stays silent past the idle timeout is dropped.
    t.keep_alive_pings = false;
    ws_.set_option(t);
    websocket::permessage_deflate pmd;
    // Compression is off in both directions.
    pmd.server_enable = false;
    pmd.client_enable = false;
    ws_.set_option(pmd);
    // A larger message fails the read, which ends the session.
    ws_.read_message_max(st_.settings.maxMessageBytes);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, kServerName); }));
    // Kept as a member because async_accept uses the request until it completes.
    req_ = std::move(req);
    ws_.async_accept(req_, beast::bind_front_handler(&WsSession::onAccept, shared_from_this()));
  }

 private:
  void onAccept(beast::error_code ec) {
    // A failed handshake starts no read, so the last handler returns and the session, object and
    // slot are released.
    if (ec) return;
    read();
  }

  void read() { ws_.async_read(buffer_, beast::bind_front_handler(&WsSession::onRead, shared_from_this())); }

  // Any read error (closed, idle, too big, bad frame) ends the session; the object goes with it.
  void onRead(beast::error_code ec, std::size_t) {
    if (ec) return;
    if (!ws_.got_text()) {
      // A binary message closes the connection with unknown_data.
      ws_.async_close(websocket::close_code::unknown_data, [self = shared_from_this()](beast::error_code) {});
      return;
    }
    const std::string text = beast::buffers_to_string(buffer_.data());
    // Emptied so the next message starts at the buffer's beginning.
    buffer_.consume(buffer_.size());
    CallRequest req;
    std::string why;
    // A malformed message is answered with an error result and the connection stays open.
    if (!parseCallRequest(text, req, why)) return answer(encodeCallResult(req.id, protocolError(why)), false);
    // A page whose origin was revoked meanwhile gets no further call on its open connection.
    if (!origin_.empty() && !st_.origins.allowed(origin_)) {
      // Answers with access denied, then closes with policy_error.
      return answer(encodeCallResult(req.id, accessDenied("origin not allowed")), true);
    }
    // The call runs on the call thread; its answer comes back to this (the I/O) thread, which
    // alone releases the session.
    st_.calls->post([self = shared_from_this(), req = std::move(req)]() mutable {
      std::string out = encodeCallResult(req.id, perform(**self->object_, req));
      asio::io_context& ioc = self->st_.ioc;
      asio::post(ioc, [self = std::move(self), out = std::move(out)]() mutable { self->answer(std::move(out), false); });
    });
  }

  // out_ holds the text because async_write reads from it until it completes.
  void answer(std::string out, bool thenClose) {
    out_ = std::move(out);
    ws_.text(true);
    ws_.async_write(asio::buffer(out_), [self = shared_from_this(), thenClose](beast::error_code ec, std::size_t) {
      if (ec) return;
      // The next read starts only after the answer is written, so a connection has at most one
      // call in flight.
      if (!thenClose) return self->read();
      self->ws_.async_close(websocket::close_code::policy_error, [self](beast::error_code) {});
    });
  }

  ServerState& st_;
  websocket::stream<beast::tcp_stream> ws_;
  std::unique_ptr<ConnectionSlot> slot_;
  std::unique_ptr<ObjectHandle> object_;
  std::string origin_;
  beast::flat_buffer buffer_;
  Request req_;
  std::string out_;
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  // The buffer holds a full header plus body; the slot is taken as soon as the connection exists.
  HttpSession(ServerState& st, tcp::socket socket)
      : st_(st),
        stream_(std::move(socket)),
        buffer_(st.settings.maxHeaderBytes + st.settings.maxMessageBytes),
        slot_(std::make_unique<ConnectionSlot>(st)) {}

  // Removes the handshake entry if the session ends before serve or drop did.
  ~HttpSession() { handshakeDone(); }

  void run() {
    // Each connection gets its own key from a number that only grows.
    handshake_ = st_.nextHandshake++;
    // A weak pointer, so the entry does not keep the session alive; an expired one does nothing.
    st_.handshaking.emplace(*handshake_, [weak = weak_from_this()] {
      if (auto self = weak.lock()) self->drop();
    });
    parser_.emplace();
    parser_->header_limit(st_.settings.maxHeaderBytes);
    parser_->body_limit(st_.settings.maxMessageBytes);
    // The headers have a short time of their own; the body may then take the handshake time.
    stream_.expires_after(ms(st_.settings.headerTimeoutMs));
    http::async_read_header(stream_, buffer_, *parser_,
                            beast::bind_front_handler(&HttpSession::onHeader, shared_from_this()));
  }

 private:
  void handshakeDone() {
    if (handshake_) st_.handshaking.erase(*handshake_);
    handshake_.reset();
  }

  // Makes room for a newer connection: the socket closes and the place is free at once.
  void drop() {
    // The entry is removed before the socket closes, so the same connection cannot be dropped
    // twice.
    handshakeDone();
    beast::error_code ignored;
    stream_.socket().close(ignored);
    slot_.reset();
  }

  void onHeader(beast::error_code ec, std::size_t) {
    // A header error goes through the same mapping to 431, 413 or silence as a body error.
    if (ec) return onRead(ec, 0);
    stream_.expires_after(ms(st_.settings.handshakeTimeoutMs));
    http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&HttpSession::onRead, shared_from_this()));
  }

  void onRead(beast::error_code ec, std::size_t) {
    // buffer_overflow means the flat buffer filled up, so it too is answered as oversized headers.
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
      return reply(makeResponse(http::status::request_header_fields_too_large, errorBody("headers too large"), ""));
    }
    if (ec == http::error::body_limit) {
      return reply(makeResponse(http::status::payload_too_large, errorBody("message too large"), ""));
    }
    if (ec) return;  // closed, timed out or not HTTP: nothing to answer
    // release moves the parsed request out of the parser.
    handle(parser_->release());
  }

  void handle(Request req) {
    beast::error_code ec;
    // The Host must name the port this connection actually arrived on.
    const uint16_t localPort = stream_.socket().local_endpoint(ec).port();
    // Exactly one Host header; none or a repeated one is refused.
    if (ec || req.count(http::field::host) != 1 || !hostAllowed(req[http::field::host], localPort)) {
      return reply(makeResponse(http::status::forbidden, errorBody("host not allowed"), ""));
    }
    const size_t origins = req.count(http::field::origin);
    // A request without Origin is served with no CORS headers and with an empty origin for the
    // object.
    if (origins == 0) return serve(std::move(req), "");
    const std::string origin(req[http::field::origin]);
    // More than one Origin header is refused outright.
    if (origins != 1) return reply(makeResponse(http::status::forbidden, errorBody("origin not allowed"), ""));
    if (st_.origins.allowed(origin)) return serve(std::move(req), origin);
    // Not on the list: the user is asked (once per origin); the connection waits, still counted
    // as a handshake.
    auto request = std::make_shared<Request>(std::move(req));
    asio::io_context& ioc = st_.ioc;
    // The answer comes on the question thread; only the I/O thread may hold the session last.
    st_.approval->ask(origin, [self = shared_from_this(), request, origin, &ioc](bool allowed) mutable {
      asio::post(ioc, [self = std::move(self), request = std::move(request), origin, allowed] {
        // If the connection was dropped or closed while the user was asked, nothing more is done.
        if (!self->stream_.socket().is_open()) return;
        if (!allowed) return self->reply(makeResponse(http::status::forbidden, errorBody("origin not allowed"), ""));
        self->serve(std::move(*request), origin);
      });
    });
  }

  void serve(Request req, const std::string& origin) {
    // Leaving the handshake list here takes the connection out of reach of dropOldestHandshake.
    handshakeDone();
    const auto target = parseTarget(req.target());
    // A target that does not parse is answered as 404 like an unknown class.
    const ClassEntry* cls = target ? st_.module.findClass(target->object) : nullptr;
    if (cls == nullptr) return reply(makeResponse(http::status::not_found, errorBody("no such class"), origin));

    // Only "/{X}" upgrades; an upgrade request to "/{X}/call" goes down the POST path instead.
    if (websocket::is_upgrade(req) && !target->call) return upgrade(std::move(req), *cls, origin);
    if (!target->call) return reply(makeResponse(http::status::not_found, errorBody("not found"), origin));
    if (req.method() == http::verb::options) return preflight(req, origin);
    if (req.method() != http::verb::post) {
      return reply(makeResponse(http::status::method_not_allowed, errorBody("POST only"), origin));
    }
    if (!isJsonContentType(req[http::field::content_type])) {
      return reply(makeResponse(http::status::unsupported_media_type, errorBody("application/json only"), origin));
    }
    oneShotCall(req, *cls, origin);
  }

  void upgrade(Request req, const ClassEntry& cls, const std::string& origin) {
    http::status failStatus{};
    std::string why;
    auto object = activate(st_, cls, origin, failStatus, why);
    if (!object) return reply(makeResponse(failStatus, errorBody(why), origin));
    // The stream and slot move into the WebSocket session; this HttpSession then ends with its
    // last handler.
    std::make_shared<WsSession>(st_, std::move(stream_), std::move(slot_), std::move(object), origin)
        ->start(std::move(req));
  }

  void preflight(const Request& req, const std::string& origin) {
    // A preflight needs an allowed Origin and Access-Control-Request-Method exactly "POST".
    if (origin.empty() || req[http::field::access_control_request_method] != "POST") {
      return reply(makeResponse(http::status::forbidden, errorBody("bad preflight"), origin));
    }
    Response res = makeResponse(http::status::no_content, "", origin);
    res.set(http::field::access_control_allow_methods, "POST");
    res.set(http::field::access_control_allow_headers, "Content-Type");
    // Browsers may reuse this preflight answer for 600 seconds.
    res.set(http::field::access_control_max_age, "600");
    res.body().clear();
    res.prepare_payload();
    reply(std::move(res));
  }

  // Creates an object, makes one call and releases the object before answering.
  void oneShotCall(const Request& req, const ClassEntry& cls, const std::string& origin) {
    CallRequest call;
    std::string why;
    // A body that does not parse gets 400 with an error result carrying whatever id was read.
    if (!parseCallRequest(req.body(), call, why)) {
      return reply(makeResponse(http::status::bad_request, encodeCallResult(call.id, protocolError(why)), origin));
    }
    http::status failStatus{};
    // Held as shared_ptr so the copyable callbacks can carry it to the call thread and back.
    std::shared_ptr<ObjectHandle> object = activate(st_, cls, origin, failStatus, why);
    if (!object) return reply(makeResponse(failStatus, errorBody(why), origin));
    st_.calls->post([self = shared_from_this(), object, call = std::move(call), origin]() mutable {
      std::string out = encodeCallResult(call.id, perform(**object, call));
      asio::io_context& ioc = self->st_.ioc;
      asio::post(ioc, [self = std::move(self), object = std::move(object), out = std::move(out), origin]() mutable {
        // If this was the last lock, the zero-count callback runs before the answer is sent.
        object.reset();  // released before the answer leaves, on the I/O thread
        self->reply(makeResponse(http::status::ok, std::move(out), origin));
      });
    });
  }

  void reply(Response res) {
    res_ = std::move(res);
    // The write gets the handshake time.
    stream_.expires_after(ms(st_.settings.handshakeTimeoutMs));
    http::async_write(stream_, res_, [self = shared_from_this()](beast::error_code, std::size_t) {
      beast::error_code ignored;
      // Sending is shut down after the write, whether or not it succeeded; no further read is
      // started.
      self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    });
  }

  ServerState& st_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::unique_ptr<ConnectionSlot> slot_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Response res_;
  std::optional<uint64_t> handshake_;
};

}  // namespace

void startSession(ServerState& st, tcp::socket socket) {
  // The session keeps itself alive through the shared pointers its pending handlers hold.
  std::make_shared<HttpSession>(st, std::move(socket))->run();
}

bool dropOldestHandshake(ServerState& st) {
  if (st.handshaking.empty()) return false;
  // The entry is taken out before it runs, so the erase inside drop() finds nothing left to
  // remove.
  auto drop = std::move(st.handshaking.begin()->second);
  st.handshaking.erase(st.handshaking.begin());
  drop();
  return true;
}

}  // namespace sigvale::platform::objsrv
