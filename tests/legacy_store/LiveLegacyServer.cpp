/*
 * Hosts the legacy control in an object server inside the test process. The constructor registers
 * the class factory, opens the listener, runs the server loop on its own thread, then connects to
 * the server's port by ProgID. The destructor undoes this in reverse: drop the connection, stop
 * the server, join the thread.
 */
#include "tests/legacy_store/LiveLegacyServer.h"

#include <gtest/gtest.h>

#include "legacy/com/LegacyIdentity.h"
#include "legacy/com/LumSigvaleCtl.h"
#include "platform/text/Utf.h"

namespace sigvale::test {

LiveLegacyServer::LiveLegacyServer() : server_(module_, platform::objsrv::ServerSettings{}) {
  module_.registerClass({legacy::kClsidLumSigvaleCtl, legacy::kProgId,
                         [] { return std::make_unique<legacy::LumSigvaleCtl>(); }});
  module_.resume();
  std::string why;
  if (!server_.listen(why)) {
    ADD_FAILURE() << why;
    // With no listener, no thread starts and object_ stays empty, so reqHdl then answers "".
    return;
  }
  serving_ = std::thread([this] { server_.run(false); });
  EXPECT_EQ(platform::objsrv::ObjectConnection::connect(server_.port(), legacy::kProgId, object_, why),
            platform::objsrv::S_OK)
      << why;
}

LiveLegacyServer::~LiveLegacyServer() {
  // The connection is released before the server stops and its thread is joined.
  object_.reset();
  server_.stop();
  if (serving_.joinable()) serving_.join();
}

std::string LiveLegacyServer::reqHdl(const std::string& route, const std::string& params) {
  if (!object_) return {};
  const platform::objsrv::CallResult r = object_->call(
      u"reqHdl", {platform::objsrv::Variant{text::toU16(route)}, platform::objsrv::Variant{text::toU16(params)}});
  EXPECT_TRUE(r.succeeded()) << route << ": " << text::toU8(r.error.description);
  const auto* answer = std::get_if<std::u16string>(&r.value);
  return r.succeeded() && answer ? text::toU8(*answer) : std::string();
}

}  // namespace sigvale::test
