// Routes of the standard edition, in table order.
#include "core/gateway/RouteTable.h"
#include "core/services/RandHdl.h"

namespace sigvale {

namespace {
constexpr Route kStandardRoutes[] = {
    {u"/rand/rand", makeHandler<RandHdl>},
};
}  // namespace

RouteTable editionRoutes() { return {kStandardRoutes, std::size(kStandardRoutes)}; }

}  // namespace sigvale
