// Routes of the standard edition, in table order.
#include "core/gateway/RouteTable.h"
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
constexpr Route kStandardRoutes[] = {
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

RouteTable editionRoutes() { return {kStandardRoutes, std::size(kStandardRoutes)}; }

}  // namespace sigvale
