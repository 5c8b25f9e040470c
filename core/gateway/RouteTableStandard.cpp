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

namespace sigvale {

namespace {
constexpr Route kStandardRoutes[] = {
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
