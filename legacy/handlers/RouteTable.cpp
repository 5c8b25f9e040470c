#include "legacy/handlers/RouteTable.h"

#include "legacy/handlers/CallKeyComHdl.h"
#include "legacy/handlers/DecHdl.h"
#include "legacy/handlers/DelCertHdl.h"
#include "legacy/handlers/EncHdl.h"
#include "legacy/handlers/GenCsrHdl.h"
#include "legacy/handlers/HashHdl.h"
#include "legacy/handlers/InstallEncCertHdl.h"
#include "legacy/handlers/InstallSignCertHdl.h"
#include "legacy/handlers/ListCertHdl.h"
#include "legacy/handlers/ListKeyStoreHdl.h"
#include "legacy/handlers/ListSkfDevHdl.h"
#include "legacy/handlers/ParseCertHdl.h"
#include "legacy/handlers/ParsePkcs7Hdl.h"
#include "legacy/handlers/RandHdl.h"
#include "legacy/handlers/SelFileHdl.h"
#include "legacy/handlers/SignHdl.h"
#include "legacy/handlers/SymmHdl.h"
#include "legacy/handlers/TokenHdl.h"
#include "legacy/handlers/VerifyHdl.h"
#include "legacy/handlers/VersionInfoHdl.h"

namespace sigvale::legacy {

namespace {

// Order and names are part of the interface. A route whose handler is not built yet has a
// null factory and is refused like an unknown route; to add a handler, put its class in
// legacy/handlers/ and its makeHandler<...> here.
constexpr Route kRoutes[] = {
    {u"/CertStore/listCerts", &makeHandler<listCertHdl>},
    {u"/Certificate/parseCert", &makeHandler<parseCertHdl>},
    {u"/Certificate/deleteCert", &makeHandler<delCertHdl>},
    {u"/Sign/sign", &makeHandler<signHdl>},
    {u"/Verify/verify", &makeHandler<verifyHdl>},
    {u"/Enc/enc", &makeHandler<encHdl>},
    {u"/Dec/dec", &makeHandler<decHdl>},
    {u"/Pkcs7/parsePkcs7", &makeHandler<parsePkcs7Hdl>},
    {u"/KeyStore/listKeyStore", &makeHandler<listKeyStoreHdl>},
    {u"/Csr/genCsr", &makeHandler<genCSRHdl>},
    {u"/InstallSignCert/installSignCert", &makeHandler<installSignCertHdl>},
    {u"/InstallEncCert/installEncCert", &makeHandler<installEncCertHdl>},
    {u"/Hash/hash", &makeHandler<hashHdl>},
    {u"/Certificate/delete", &makeHandler<delCertHdl>},  // as "/Certificate/deleteCert"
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
