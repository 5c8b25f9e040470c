#include "legacy/handlers/RouteTable.h"

#include "legacy/handlers/CallKeyComHdl.h"
#include "legacy/handlers/ListSkfDevHdl.h"
#include "legacy/handlers/RandHdl.h"
#include "legacy/handlers/SelFileHdl.h"
#include "legacy/handlers/SymmHdl.h"
#include "legacy/handlers/TokenHdl.h"
#include "legacy/handlers/VersionInfoHdl.h"

namespace sigvale::legacy {

namespace {

// Order and names are part of the interface. A route whose handler is not built yet has a
// null factory and is refused like an unknown route; to add a handler, put its class in
// legacy/handlers/ and its makeHandler<...> here.
constexpr Route kRoutes[] = {
    {u"/CertStore/listCerts", nullptr},                // listCertHdl
    {u"/Certificate/parseCert", nullptr},              // parseCertHdl
    {u"/Certificate/deleteCert", nullptr},             // delCertHdl
    {u"/Sign/sign", nullptr},                          // signHdl
    {u"/Verify/verify", nullptr},                      // verifyHdl
    {u"/Enc/enc", nullptr},                            // encHdl
    {u"/Dec/dec", nullptr},                            // decHdl
    {u"/Pkcs7/parsePkcs7", nullptr},                   // parsePkcs7Hdl
    {u"/KeyStore/listKeyStore", nullptr},              // listKeyStoreHdl
    {u"/Csr/genCsr", nullptr},                         // genCSRHdl
    {u"/InstallSignCert/installSignCert", nullptr},    // installSignCertHdl
    {u"/InstallEncCert/installEncCert", nullptr},      // installEncCertHdl
    {u"/Hash/hash", nullptr},                          // hashHdl
    {u"/Certificate/delete", nullptr},                 // delCertHdl, as "/Certificate/deleteCert"
    {u"/Server/version", &makeHandler<versionInfoHdl>},
    {u"/KeyCom/call", &makeHandler<callKeyComHdl>},
    {u"/token/token", &makeHandler<tokenHdl>},
    {u"/FileUtil/SelFile", &makeHandler<selFileHdl>},
    {u"/rand/rand", &makeHandler<randHdl>},
    {u"/symm/symm", &makeHandler<symmHdl>},
    {u"/skf/listdev", &makeHandler<listSkfDevHdl>},
};

}  // namespace

const RouteTable& serverRoutes() {
  static const RouteTable table{kRoutes, sizeof(kRoutes) / sizeof(kRoutes[0])};
  return table;
}

}  // namespace sigvale::legacy
