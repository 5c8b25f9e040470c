/*
 * Reads or writes a whole request-named file in one call, opening it through openRequestFile and
 * mapping each failure to a WholeFileCode.
 */
#include "legacy/util/WholeFile.h"

#include <sys/stat.h>

#include <cerrno>

#include "legacy/util/RequestFile.h"

namespace sigvale::legacy {

uint32_t readWholeFile(const std::u16string& path, BinData& out) {
  out.clear();
  // Cleared so that the open's own errno, not an earlier one, decides between missing and
  // cannot-open.
  errno = 0;
  platform::FilePtr f = openRequestFile(path, RequestFileMode::ReadBinary);
  if (!f) return errno == ENOENT || errno == ENOTDIR ? kFileMissing : kFileCannotOpen;
  struct stat st {};
  // A handle that is not a regular file, such as a folder, counts as cannot-open; the size is
  // taken from the open handle.
  if (fstat(fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode)) return kFileCannotOpen;
  if (st.st_size == 0) return kFileEmpty;
  BinData buf;
  if (!buf.resize(static_cast<size_t>(st.st_size))) return kFileNoMemory;
  if (std::fread(buf.data(), 1, buf.size(), f.get()) != buf.size()) return kFileShortRead;
  out = std::move(buf);
  return kFileOk;
}

uint32_t writeWholeFile(const std::u16string& path, const BinData& data) {
  // Checked before opening, so an empty write never creates or truncates the file.
  if (data.empty()) return kFileNothingToWrite;
  platform::FilePtr f = openRequestFile(path, RequestFileMode::WriteBinary);
  if (!f) return kFileCannotOpen;
  if (std::fwrite(data.data(), 1, data.size(), f.get()) != data.size()) return kFileShortWrite;
  // A write the system could not complete shows only when the buffer is flushed and closed.
  if (std::fflush(f.get()) != 0 || std::fclose(f.release()) != 0) return kFileShortWrite;
  return kFileOk;
}

}  // namespace sigvale::legacy
