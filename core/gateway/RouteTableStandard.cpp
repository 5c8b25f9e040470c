// Routes of the standard edition, in table order.
#include "core/gateway/RouteTable.h"
#include "core/csp/DecPkcs7Hdl.h"
#include "core/csp/DecRawHdl.h"
#include "core/csp/DelCertHdl.h"
#include "core/csp/GenCsrHdl.h"
#include "core/csp/InstallEncCertHdl.h"
#include "core/csp/InstallSignCertHdl.h"
#include "core/csp/ListCertHdl.h"
#include "core/csp/ListCspHdl.h"
#include "core/csp/ParseCertHdl.h"
#include "core/csp/SignPkcs7Hdl.h"
#include "core/csp/SignRawHdl.h"
#include "core/services/EncPkcs7Hdl.h"
#include "core/services/EncRawHdl.h"
#include "core/services/ParseCrlHdl.h"
#include "core/services/ParsePkcs7Hdl.h"
#include "core/services/RandHdl.h"
#include "core/services/SymmHdl.h"
#include "core/services/VerifyCertHdl.h"
#include "core/services/VerifyCrlHdl.h"
#include "core/services/VerifyPkcs7SignHdl.h"
#include "core/services/VerifyRawSignHdl.h"
#include "core/skf/SkfDecPkcs7Hdl.h"
#include "core/skf/SkfDecRawHdl.h"
#include "core/skf/SkfGenCsrHdl.h"
#include "core/skf/SkfInstallEncCertHdl.h"
#include "core/skf/SkfInstallSignCertHdl.h"
#include "core/skf/SkfListCertHdl.h"
#include "core/skf/SkfListProvHdl.h"
#include "core/skf/SkfParseCertHdl.h"
#include "core/skf/SkfSignPkcs7Hdl.h"
#include "core/skf/SkfSignRawHdl.h"

namespace sigvale {

namespace {
// The standard edition's 31 routes, each pairing a UTF-16 name with the handler factory
// makeHandler<T> for one handler class. The includes show the split: the 11 "/win/" routes go to
// core/csp handlers, the 10 "/skf/" routes to core/skf handlers, and the other 10 to core/services
// handlers. findRoute compares names code unit for code unit, so case and slashes must match
// exactly. For example, "/win/certstore/listCerts" finds nothing because of its lower-case "s".
// Order matters only if a name repeats, since the first match wins.
constexpr Route kStandardRoutes[] = {
    {u"/win/certStore/listCerts", makeHandler<ListCertHdl>},
    {u"/win/certStore/delCert", makeHandler<DelCertHdl>},
    {u"/win/certStore/listCsp", makeHandler<ListCspHdl>},
    {u"/win/certStore/genCsr", makeHandler<GenCsrHdl>},
    {u"/win/cert/parseCert", makeHandler<ParseCertHdl>},
    {u"/win/certStore/installSignCert", makeHandler<InstallSignCertHdl>},
    {u"/win/certStore/installEncCert", makeHandler<InstallEncCertHdl>},
    {u"/win/sign/signRaw", makeHandler<SignRawHdl>},
    {u"/win/sign/signPkcs7", makeHandler<SignPkcs7Hdl>},
    {u"/win/dec/decRaw", makeHandler<DecRawHdl>},
    {u"/win/dec/decPkcs7", makeHandler<DecPkcs7Hdl>},
    {u"/skf/certStore/skfListProv", makeHandler<SkfListProvHdl>},
    {u"/skf/certStore/skfListCerts", makeHandler<SkfListCertHdl>},
    {u"/skf/certStore/skfGenCsr", makeHandler<SkfGenCsrHdl>},
    {u"/skf/cert/skfParseCert", makeHandler<SkfParseCertHdl>},
    {u"/skf/sign/skfSignRaw", makeHandler<SkfSignRawHdl>},
    {u"/skf/sign/skfSignPkcs7", makeHandler<SkfSignPkcs7Hdl>},
    {u"/skf/dec/skfDecRaw", makeHandler<SkfDecRawHdl>},
    {u"/skf/dec/skfDecPkcs7", makeHandler<SkfDecPkcs7Hdl>},
    {u"/skf/certStore/skfInstallSignCert", makeHandler<SkfInstallSignCertHdl>},
    {u"/skf/certStore/skfInstallEncCert", makeHandler<SkfInstallEncCertHdl>},
    {u"/verify/verifyRawSign", makeHandler<VerifyRawSignHdl>},
    {u"/verify/verifyPkcs7Sign", makeHandler<VerifyPkcs7SignHdl>},
    {u"/enc/encRaw", makeHandler<EncRawHdl>},
    {u"/enc/encPkcs7", makeHandler<EncPkcs7Hdl>},
    {u"/pkcs7/parsePkcs7", makeHandler<ParsePkcs7Hdl>},
    {u"/crl/parseCrl", makeHandler<ParseCrlHdl>},
    {u"/cert/verifyCert", makeHandler<VerifyCertHdl>},
    {u"/crl/verifyCrl", makeHandler<VerifyCrlHdl>},
    {u"/rand/rand", makeHandler<RandHdl>},
    {u"/symm/symm", makeHandler<SymmHdl>},
};
}  // namespace

// The count comes from std::size, so adding a row needs no other change. The array has static
// storage, so the returned pointer stays valid for the whole program.
RouteTable editionRoutes() { return {kStandardRoutes, std::size(kStandardRoutes)}; }

}  // namespace sigvale
