/*
 * Builds paths from the running executable's folder, converted to UTF-8; the core library path
 * appends a fixed file name.
 */
#include "cli/ToolPaths.h"

#include "platform/module/ModuleInfo.h"
#include "platform/text/Utf.h"

namespace sigvale::cli {

std::string toolDirectory() {
  return text::toU8(platform::executableLocation().directory);
}

std::string defaultCoreLibraryPath() { return toolDirectory() + "/lumsigvalecore.so"; }

}  // namespace sigvale::cli
