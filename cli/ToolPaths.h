#pragma once
#include <string>

namespace sigvale::cli {

// The folder this tool runs from.
std::string toolDirectory();
// The standard edition of the core library next to the tool.
std::string defaultCoreLibraryPath();

}  // namespace sigvale::cli
