/*
 * Finds a route by exact name with a linear scan; the earliest matching entry wins.
 */
#include "core/gateway/RouteTable.h"

namespace sigvale {

const Route* findRoute(const RouteTable& table, std::u16string_view name) {
  for (size_t i = 0; i < table.count; ++i) {
    if (table.routes[i].name == name) return &table.routes[i];
  }
  return nullptr;
}

}  // namespace sigvale
