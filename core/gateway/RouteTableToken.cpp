// Routes of the token edition, in table order.
#include "core/gateway/RouteTable.h"
#include "core/token/TokenHandlers.h"

namespace sigvale {

namespace {
// The token edition's 16 routes, all under "/dirirude/". The names mix casing, for example
// "getcertinfo" beside "getUserList". Matching is exact, so callers must use these spellings as
// written.
constexpr Route kTokenRoutes[] = {
    {u"/dirirude/decryptFile", makeHandler<DecryptFileHdl>},
    {u"/dirirude/decrypt", makeHandler<DecryptHdl>},
    {u"/dirirude/encryptFile", makeHandler<EncryptFileHdl>},
    {u"/dirirude/encrypt", makeHandler<EncryptHdl>},
    {u"/dirirude/exportEncCert", makeHandler<ExportEncCertHdl>},
    {u"/dirirude/exportSignCert", makeHandler<ExportSignCertHdl>},
    {u"/dirirude/getcertinfo", makeHandler<GetCertInfoHdl>},
    {u"/dirirude/getUserList", makeHandler<GetUserListHdl>},
    {u"/dirirude/login", makeHandler<LoginHdl>},
    {u"/dirirude/random", makeHandler<RandomHdl>},
    {u"/dirirude/signdata", makeHandler<SigndataHdl>},
    {u"/dirirude/signfile", makeHandler<SignfileHdl>},
    {u"/dirirude/verifyfilesign", makeHandler<VerifyfilesignHdl>},
    {u"/dirirude/verifysign", makeHandler<VerifysignHdl>},
    {u"/dirirude/getdevinfo", makeHandler<GetDevInfoHdl>},
    {u"/dirirude/getdriverinfo", makeHandler<GetDriverInfoHdl>},
};
}  // namespace

// This file and the standard table both define editionRoutes, so an edition links only one of
// them. The count tracks the initializer.
RouteTable editionRoutes() { return {kTokenRoutes, std::size(kTokenRoutes)}; }

}  // namespace sigvale
