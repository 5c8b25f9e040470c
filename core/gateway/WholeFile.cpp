#include "core/gateway/WholeFile.h"

#include <sys/stat.h>

#include "core/gateway/ResultCodes.h"
#include "platform/file/FileAccessPolicy.h"

namespace sigvale {

using platform::FileAccessPolicy;
using platform::FileUse;
using platform::FileVerdict;

// Files named by a request go through the host's policy: an object server's callers reach only
// the folders the user allowed; refusals look like a file that cannot be opened.
uint32_t readWholeFile(const std::u16string& path, BinData& out) {
  platform::FileOpen opened = FileAccessPolicy::forThisProcess().open(path, FileUse::Read);
  if (opened.verdict == FileVerdict::Missing) return rc::kFileNotFound;
  platform::FilePtr f = std::move(opened.file);
  if (!f) return rc::kFileCannotOpen;
  struct stat st{};
  if (fstat(fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode)) return rc::kFileCannotOpen;
  if (st.st_size == 0) return rc::kFileEmpty;
  if (static_cast<uint64_t>(st.st_size) > UINT32_MAX) return rc::kFileNoMemory;
  const auto size = static_cast<uint32_t>(st.st_size);
  BinData bytes;
  if (!bytes.resize(size)) return rc::kFileNoMemory;
  if (std::fread(bytes.buf(), 1, size, f.get()) != size) return rc::kFileShortRead;
  out = std::move(bytes);
  return rc::kOk;
}

uint32_t writeWholeFile(const std::u16string& path, const void* data, uint32_t len) {
  if (data == nullptr || len == 0) return rc::kFileNoData;
  platform::FilePtr f = FileAccessPolicy::forThisProcess().open(path, FileUse::Write).file;
  if (!f) return rc::kFileCannotOpen;
  if (std::fwrite(data, 1, len, f.get()) != len) return rc::kFileShortWrite;
  // A failed flush loses bytes as surely as a short write.
  if (std::fclose(f.release()) != 0) return rc::kFileShortWrite;
  return rc::kOk;
}

}  // namespace sigvale
