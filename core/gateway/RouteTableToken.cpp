// Routes of the token edition, in table order. Its handlers arrive with the token services.
#include "core/gateway/RouteTable.h"

namespace sigvale {

RouteTable editionRoutes() { return {nullptr, 0}; }

}  // namespace sigvale
