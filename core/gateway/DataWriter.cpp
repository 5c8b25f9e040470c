/*
 * Writes the streaming cipher's output through a C stream opened by the process's file access
 * policy. Every operation needs a prior successful open, and close (also run by the destructor)
 * ends with fclose.
 */
#include "core/gateway/DataWriter.h"

#include <algorithm>

#include "core/gateway/ResultCodes.h"
#include "platform/file/FileAccessPolicy.h"

namespace sigvale {

uint32_t FileDataWriter::open(const std::u16string& path) {
  if (file_) return rc::kWriterAlreadyOpen;
  file_ = platform::FileAccessPolicy::forThisProcess().open(path, platform::FileUse::Write).file;
  return file_ ? rc::kOk : rc::kWriterCannotCreate;
}

uint32_t FileDataWriter::seek(int32_t pos) {
  if (!file_) return rc::kWriterNotOpen;
  return std::fseek(file_.get(), pos < 0 ? 0 : pos, SEEK_SET) == 0 ? rc::kOk : rc::kWriterSeekFailed;
}

uint32_t FileDataWriter::tell(uint32_t& pos) {
  if (!file_) return rc::kWriterNotOpen;
  pos = static_cast<uint32_t>(std::ftell(file_.get()));
  return rc::kOk;
}

uint32_t FileDataWriter::write(const BinData& data, uint32_t n, uint32_t& written) {
  if (!file_) return rc::kWriterNotOpen;
  // n is capped at the data's length, so asking for 100 bytes of a 40-byte buffer writes 40 and
  // expects written to be 40.
  n = std::min(n, data.len());
  written = n == 0 ? 0 : static_cast<uint32_t>(std::fwrite(data.buf(), 1, n, file_.get()));
  // A short write loses data: fail instead of reporting success.
  return written == n ? rc::kOk : rc::kWriterShortWrite;
}

uint32_t FileDataWriter::flush() {
  if (!file_) return rc::kWriterNotOpen;
  return std::fflush(file_.get()) == 0 ? rc::kOk : rc::kWriterShortWrite;
}

uint32_t FileDataWriter::close() {
  if (!file_) return rc::kWriterNotOpen;
  // release hands the stream to fclose, so file_ is empty afterwards even when closing fails.
  const int result = std::fclose(file_.release());
  return result == 0 ? rc::kOk : rc::kWriterShortWrite;
}

}  // namespace sigvale
