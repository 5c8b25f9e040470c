/*
 * Identifies the bridge to the object server with fixed class, interface and type library GUIDs,
 * and builds the server description with its name, loopback port and single creatable class, whose
 * factory lambda returns a new SigvaleCls on each call.
 */
#include "bridge/BridgeIdentity.h"

#include "bridge/SigvaleCls.h"

namespace sigvale::bridge {

using platform::objsrv::guidOf;
using platform::objsrv::InvokeKind;

const platform::objsrv::Guid kClsidSigvaleCls = guidOf("{C453F411-C676-44B6-AD8C-18688BC5ECFC}");
const platform::objsrv::Guid kIidISigvaleCls = guidOf("{771AAF91-3692-4752-BE4F-43DF74720DEF}");

const platform::objsrv::TypeLibInfo kTypeLib{
    guidOf("{AF98C250-E3E2-4E03-B571-E76D661B76DF}"),
    "SigvaleNativeActiveXLib",
    1,
    0,
    0x0409,
    {{kIidISigvaleCls, "ISigvaleCls", {{kDispidHdlReqU16, u"hdlReqU16", InvokeKind::Method, 2}}}},
};

platform::objsrv::ServerDescription bridgeServer() {
  platform::objsrv::ServerDescription s;
  s.name = "sigvalenativeactivex";
  s.defaultPort = kDefaultPort;
  // A pointer to the namespace-level kTypeLib, which lives for the whole program, so the returned
  // description stays valid after bridgeServer returns.
  s.typeLib = &kTypeLib;
  s.summary =
      "  The browser bridge: a local object server on loopback that passes requests from web\n"
      "  pages to the core library beside it.\n";
  s.classes.push_back({kClsidSigvaleCls, u"SigvaleCls class", "", [] { return std::make_unique<SigvaleCls>(); }});
  return s;
}

}  // namespace sigvale::bridge
