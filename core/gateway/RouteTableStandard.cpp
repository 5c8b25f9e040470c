// Routes of the standard edition, in table order.
#include "core/gateway/RouteTable.h"
#include "core/services/EncRawHdl.h"
#include "core/services/RandHdl.h"
#include "core/services/SymmHdl.h"
#include "core/services/VerifyCertHdl.h"
#include "core/services/VerifyRawSignHdl.h"

namespace sigvale {

namespace {
constexpr Route kStandardRoutes[] = {
    {u"/verify/verifyRawSign", makeHandler<VerifyRawSignHdl>},
    {u"/enc/encRaw", makeHandler<EncRawHdl>},
    {u"/cert/verifyCert", makeHandler<VerifyCertHdl>},
    {u"/rand/rand", makeHandler<RandHdl>},
    {u"/symm/symm", makeHandler<SymmHdl>},
};
}  // namespace

RouteTable editionRoutes() { return {kStandardRoutes, std::size(kStandardRoutes)}; }

}  // namespace sigvale
