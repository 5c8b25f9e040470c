#pragma once
// Route name -> handler class. Each edition of the library links exactly one table.
#include <cstddef>
#include <string_view>

#include "core/gateway/IHandler.h"

namespace sigvale {

struct Route {
  std::u16string_view name;
  HandlerFactory make;
};

struct RouteTable {
  const Route* routes;
  size_t count;
};

// The table of the edition this library was built as.
RouteTable editionRoutes();

// First route whose name equals `name` code unit for code unit, or null.
const Route* findRoute(const RouteTable& table, std::u16string_view name);

}  // namespace sigvale
