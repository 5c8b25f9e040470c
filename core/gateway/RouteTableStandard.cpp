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

namespace sigvale {

namespace {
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

RouteTable editionRoutes() { return {kStandardRoutes, std::size(kStandardRoutes)}; }

}  // namespace sigvale
