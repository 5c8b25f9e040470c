/*
 * Finds the running executable's path, reads its file version and formats it. It returns 1 for an
 * empty path or one over 256 UTF-16 units, and 2 when there is no version.
 */
#include "legacy/util/SelfVersion.h"

#include "platform/module/FileVersion.h"
#include "platform/objsrv/ServerMain.h"
#include "platform/text/Utf.h"

namespace sigvale::legacy {

uint32_t readSelfVer(std::u16string& out) {
  out.clear();
  const std::string path = platform::objsrv::ownExecutablePath();
  if (path.empty() || text::toU16(path).size() > 256) return 1;
  const auto version = platform::readFileVersion(path);
  if (!version) return 2;
  out = platform::formatFileVersion(*version);
  return 0;
}

}  // namespace sigvale::legacy
