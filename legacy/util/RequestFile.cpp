#include "legacy/util/RequestFile.h"

#include <cerrno>

#include "legacy/util/PickedFiles.h"
#include "platform/file/FileAccessPolicy.h"
#include "platform/text/Utf.h"

namespace sigvale::legacy {

// In the server the policy of the process applies: pages reach only the folders the user allowed;
// files the user picked in a dialog of the calling object are allowed too; a refused file reads as
// one that cannot be opened, a missing one as missing.
platform::FilePtr openRequestFile(const std::u16string& path, RequestFileMode mode) {
  const auto use = mode == RequestFileMode::ReadBinary ? platform::FileUse::Read : platform::FileUse::Write;
  platform::FileAccessPolicy policy = platform::FileAccessPolicy::forThisProcess();
  if (const PickedFiles* picked = currentPickedFiles()) {
    for (const auto& p : picked->paths()) policy.allowPicked(text::toU8(p));
  }
  platform::FileOpen opened = policy.open(path, use);
  if (opened.verdict == platform::FileVerdict::Missing) errno = ENOENT;
  if (opened.verdict == platform::FileVerdict::Refused) errno = EACCES;
  return std::move(opened.file);
}

}  // namespace sigvale::legacy
