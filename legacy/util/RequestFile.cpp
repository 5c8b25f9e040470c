#include "legacy/util/RequestFile.h"

#include <cerrno>

#include "platform/file/FileAccessPolicy.h"

namespace sigvale::legacy {

// In the server the policy of the process applies: pages reach only the folders the user allowed;
// a refused file reads as one that cannot be opened, a missing one as missing.
platform::FilePtr openRequestFile(const std::u16string& path, RequestFileMode mode) {
  const auto use = mode == RequestFileMode::ReadBinary ? platform::FileUse::Read : platform::FileUse::Write;
  platform::FileOpen opened = platform::FileAccessPolicy::forThisProcess().open(path, use);
  if (opened.verdict == platform::FileVerdict::Missing) errno = ENOENT;
  if (opened.verdict == platform::FileVerdict::Refused) errno = EACCES;
  return std::move(opened.file);
}

}  // namespace sigvale::legacy
