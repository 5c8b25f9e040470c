/*
 * Reads a file sequentially for the streaming cipher through a C stream held in file_. open must
 * succeed before any other call, and every other call on a closed reader returns kReaderNotOpen. A
 * second open is refused until close empties file_.
 */
#include "core/gateway/DataReader.h"

#include "core/gateway/ResultCodes.h"
#include "platform/file/FileAccessPolicy.h"

namespace sigvale {

uint32_t FileDataReader::open(const std::u16string& path) {
  if (file_) return rc::kReaderAlreadyOpen;
  auto opened = platform::FileAccessPolicy::forThisProcess().open(path, platform::FileUse::Read);
  // A missing file gets its own code. Any other refusal by the access policy leaves file_ empty
  // and ends as kReaderCannotOpen.
  if (opened.verdict == platform::FileVerdict::Missing) return rc::kReaderFileNotFound;
  file_ = std::move(opened.file);
  return file_ ? rc::kOk : rc::kReaderCannotOpen;
}

uint32_t FileDataReader::remainingSize(uint32_t& size) {
  if (!file_) return rc::kReaderNotOpen;
  // The size is measured by seeking to the end and back, so the read position is unchanged: at
  // offset 100 of a 250-byte file, size is 150.
  const long here = std::ftell(file_.get());
  if (here < 0 || std::fseek(file_.get(), 0, SEEK_END) != 0) return rc::kReaderSeekFailed;
  const long end = std::ftell(file_.get());
  if (end < 0 || std::fseek(file_.get(), here, SEEK_SET) != 0) return rc::kReaderSeekFailed;
  size = static_cast<uint32_t>(end - here);
  return rc::kOk;
}

uint32_t FileDataReader::seek(int32_t pos) {
  if (!file_) return rc::kReaderNotOpen;
  // Negative positions are clamped to the start of the file.
  return std::fseek(file_.get(), pos < 0 ? 0 : pos, SEEK_SET) == 0 ? rc::kOk : rc::kReaderSeekFailed;
}

uint32_t FileDataReader::tell(uint32_t& pos) {
  if (!file_) return rc::kReaderNotOpen;
  pos = static_cast<uint32_t>(std::ftell(file_.get()));
  return rc::kOk;
}

uint32_t FileDataReader::isEof(bool& eof) {
  if (!file_) return rc::kReaderNotOpen;
  eof = std::feof(file_.get()) != 0;
  return rc::kOk;
}

uint32_t FileDataReader::read(uint32_t n, BinData& out, uint32_t& count) {
  if (!file_) return rc::kReaderNotOpen;
  if (!out.resize(n)) return rc::kReaderReadFailed;
  out.zero();
  count = static_cast<uint32_t>(std::fread(out.buf(), 1, n, file_.get()));
  // A read error is not the end of the data: report it instead of a short chunk.
  return std::ferror(file_.get()) ? rc::kReaderReadFailed : rc::kOk;
}

uint32_t FileDataReader::close() {
  if (!file_) return rc::kReaderNotOpen;
  file_.reset();
  return rc::kOk;
}

}  // namespace sigvale
