// Stream operations of SymmUtil: the source is read in fixed chunks, so memory stays bounded by
// the chunk size whatever the size of the data.
#include "core/gateway/DataReader.h"
#include "core/gateway/DataWriter.h"
#include "core/gateway/ResultCodes.h"
#include "core/pki/SymmCipherCtx.h"
#include "core/pki/SymmUtil.h"

namespace sigvale {
namespace {

// Room for one chunk plus the padding block the cipher may hold back or add.
constexpr uint32_t kOutLen = SymmUtil::kChunkLen + 0x80;

uint32_t writeOut(IDataWriter& writer, const BinData& out, uint32_t n) {
  if (n == 0) return rc::kOk;
  uint32_t written = 0;
  if (uint32_t r = writer.write(out, n, written); r != rc::kOk) return r;
  return written == n ? rc::kOk : rc::kWriterShortWrite;
}

uint32_t cryptStream(const BinData& key, const BinData& iv, IDataReader* reader, IDataWriter* writer,
                     uint32_t code, bool enc) {
  if (reader == nullptr) return rc::kSymmNoReader;
  if (writer == nullptr) return rc::kSymmNoWriter;
  const EVP_CIPHER* cipher = nullptr;
  if (uint32_t r = SymmUtil::checkArgs(code, key, iv, &cipher); r != rc::kOk) return r;
  BinData in, out;
  if (!out.resize(kOutLen)) return rc::kSymmNoOutputBuffer;
  SymmCipherCtx ctx;
  if (uint32_t r = ctx.init(cipher, key, iv, enc); r != rc::kOk) return r;
  for (;;) {
    bool eof = false;
    if (uint32_t r = reader->isEof(eof); r != rc::kOk) return r;
    if (eof) break;
    uint32_t count = 0, n = 0;
    if (uint32_t r = reader->read(SymmUtil::kChunkLen, in, count); r != rc::kOk) return r;
    if (count == 0) {
      // Nothing read: only the end of the data may explain that, or the loop would never end.
      if (uint32_t r = reader->isEof(eof); r != rc::kOk) return r;
      if (!eof) return rc::kReaderReadFailed;
      break;
    }
    if (uint32_t r = ctx.update(in.buf(), count, out.buf(), n); r != rc::kOk) return r;
    if (uint32_t r = writeOut(*writer, out, n); r != rc::kOk) return r;
  }
  uint32_t tail = 0;
  if (uint32_t r = ctx.finish(out.buf(), tail); r != rc::kOk) return r;
  if (uint32_t r = writeOut(*writer, out, tail); r != rc::kOk) return r;
  return writer->flush();
}

}  // namespace

uint32_t SymmUtil::encryptStream(const BinData& key, const BinData& iv, IDataReader* reader,
                                 IDataWriter* writer, uint32_t code) {
  return cryptStream(key, iv, reader, writer, code, true);
}

uint32_t SymmUtil::decryptStream(const BinData& key, const BinData& iv, IDataReader* reader,
                                 IDataWriter* writer, uint32_t code) {
  return cryptStream(key, iv, reader, writer, code, false);
}

}  // namespace sigvale
