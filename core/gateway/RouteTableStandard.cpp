// Routes of the standard edition, in table order.
#include "core/gateway/RouteTable.h"
#include "core/services/EncPkcs7Hdl.h"
#include "core/services/ParseCrlHdl.h"
#include "core/services/ParsePkcs7Hdl.h"
#include "core/services/RandHdl.h"
#include "core/services/VerifyCrlHdl.h"
#include "core/services/VerifyPkcs7SignHdl.h"

namespace sigvale {

namespace {
constexpr Route kStandardRoutes[] = {
    {u"/verify/verifyPkcs7Sign", makeHandler<VerifyPkcs7SignHdl>},
    {u"/enc/encPkcs7", makeHandler<EncPkcs7Hdl>},
    {u"/pkcs7/parsePkcs7", makeHandler<ParsePkcs7Hdl>},
    {u"/crl/parseCrl", makeHandler<ParseCrlHdl>},
    {u"/crl/verifyCrl", makeHandler<VerifyCrlHdl>},
    {u"/rand/rand", makeHandler<RandHdl>},
};
}  // namespace

RouteTable editionRoutes() { return {kStandardRoutes, std::size(kStandardRoutes)}; }

}  // namespace sigvale
