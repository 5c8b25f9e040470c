#pragma once
// Streaming output for the file cipher.
#include <cstdint>
#include <string>

#include "core/gateway/BinData.h"
#include "platform/file/File.h"

namespace sigvale {

class IDataWriter {
 public:
  virtual ~IDataWriter() = default;
  virtual uint32_t seek(int32_t pos) = 0;
  virtual uint32_t tell(uint32_t& pos) = 0;
  // Writes the first n bytes of data; written is how many went out.
  virtual uint32_t write(const BinData& data, uint32_t n, uint32_t& written) = 0;
  virtual uint32_t writeAll(const BinData& data, uint32_t& written) = 0;
  virtual uint32_t flush() = 0;
  virtual uint32_t close() = 0;
};

class FileDataWriter final : public IDataWriter {
 public:
  ~FileDataWriter() override {
    if (file_) close();
  }
  uint32_t open(const std::u16string& path);
  uint32_t seek(int32_t pos) override;
  uint32_t tell(uint32_t& pos) override;
  uint32_t write(const BinData& data, uint32_t n, uint32_t& written) override;
  uint32_t writeAll(const BinData& data, uint32_t& written) override { return write(data, data.len(), written); }
  uint32_t flush() override;
  uint32_t close() override;

 private:
  platform::FilePtr file_;
};

}  // namespace sigvale
