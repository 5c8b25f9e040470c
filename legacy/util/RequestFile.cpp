#include "legacy/util/RequestFile.h"

namespace sigvale::legacy {

platform::FilePtr openRequestFile(const std::u16string& path, RequestFileMode mode) {
  return platform::FilePtr(platform::openFile(path, mode == RequestFileMode::ReadBinary ? "rb" : "wb"));
}

}  // namespace sigvale::legacy
