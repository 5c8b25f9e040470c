#pragma once
// Where the core library was loaded from, recorded when the library is loaded.
#include <string>

#include "platform/module/ModuleInfo.h"

namespace sigvale {

const platform::ModuleLocation& moduleLocation();
// Path of a file in the library's own folder.
std::u16string moduleSibling(std::u16string_view fileName);

}  // namespace sigvale
