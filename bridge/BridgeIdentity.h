#pragma once
// The bridge's COM identities and its type library: one creatable class, SigvaleCls, whose
// dual interface ISigvaleCls has one method, hdlReqU16 (DISPID 1).
#include "platform/objsrv/ServerDescription.h"

namespace sigvale::bridge {

extern const platform::objsrv::Guid kClsidSigvaleCls;
extern const platform::objsrv::Guid kIidISigvaleCls;
extern const platform::objsrv::TypeLibInfo kTypeLib;

inline constexpr int32_t kDispidHdlReqU16 = 1;
inline constexpr uint16_t kDefaultPort = 51880;

// The server as registration and serving see it.
platform::objsrv::ServerDescription bridgeServer();

}  // namespace sigvale::bridge
