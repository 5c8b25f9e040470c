#include "legacy/handlers/RouteTable.h"

#include "legacy/handlers/DecHdl.h"
#include "legacy/handlers/EncHdl.h"
#include "legacy/handlers/HashHdl.h"
#include "legacy/handlers/ParsePkcs7Hdl.h"
#include "legacy/handlers/SignHdl.h"
#include "legacy/handlers/VerifyHdl.h"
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
    {u"/Sign/sign", &makeHandler<signHdl>},
    {u"/Verify/verify", &makeHandler<verifyHdl>},
    {u"/Enc/enc", &makeHandler<encHdl>},
    {u"/Dec/dec", &makeHandler<decHdl>},
    {u"/Pkcs7/parsePkcs7", &makeHandler<parsePkcs7Hdl>},
    {u"/KeyStore/listKeyStore", nullptr},              // listKeyStoreHdl
    {u"/Csr/genCsr", nullptr},                         // genCSRHdl
    {u"/InstallSignCert/installSignCert", nullptr},    // installSignCertHdl
    {u"/InstallEncCert/installEncCert", nullptr},      // installEncCertHdl
    {u"/Hash/hash", &makeHandler<hashHdl>},
    {u"/Certificate/delete", nullptr},                 // delCertHdl, as "/Certificate/deleteCert"
    {u"/Server/version", &makeHandler<versionInfoHdl>},
    {u"/KeyCom/call", nullptr},                        // callKeyComHdl
    {u"/token/token", nullptr},                        // tokenHdl
    {u"/FileUtil/SelFile", nullptr},                   // selFileHdl
    {u"/rand/rand", nullptr},                          // randHdl
    {u"/symm/symm", nullptr},                          // symmHdl
    {u"/skf/listdev", nullptr},                        // listSkfDevHdl
};

}  // namespace

const RouteTable& serverRoutes() {
  static const RouteTable table{kRoutes, sizeof(kRoutes) / sizeof(kRoutes[0])};
  return table;
}

}  // namespace sigvale::legacy
