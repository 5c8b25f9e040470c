#include "core/gateway/ModuleState.h"

namespace sigvale {

const platform::ModuleLocation& moduleLocation() {
  // Any address inside this library names the module that holds it.
  static const platform::ModuleLocation location =
      platform::moduleLocationOf(reinterpret_cast<const void*>(&moduleLocation));
  return location;
}

std::u16string moduleSibling(std::u16string_view fileName) {
  std::u16string path = moduleLocation().directory;
  path += platform::kPathSeparator;
  path += fileName;
  return path;
}

}  // namespace sigvale
