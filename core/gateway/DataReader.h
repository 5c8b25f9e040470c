#pragma once
// Streaming input for the file cipher.
#include <cstdint>
#include <string>

#include "core/gateway/BinData.h"
#include "platform/file/File.h"

namespace sigvale {

class IDataReader {
 public:
  virtual ~IDataReader() = default;
  virtual uint32_t remainingSize(uint32_t& size) = 0;
  virtual uint32_t seek(int32_t pos) = 0;
  virtual uint32_t tell(uint32_t& pos) = 0;
  virtual uint32_t isEof(bool& eof) = 0;
  // Resizes out to n zeroed bytes and reads up to n of them; count is how many were read.
  virtual uint32_t read(uint32_t n, BinData& out, uint32_t& count) = 0;
  virtual uint32_t close() = 0;
};

class FileDataReader final : public IDataReader {
 public:
  ~FileDataReader() override {
    if (file_) close();
  }
  uint32_t open(const std::u16string& path);
  uint32_t remainingSize(uint32_t& size) override;
  uint32_t seek(int32_t pos) override;
  uint32_t tell(uint32_t& pos) override;
  uint32_t isEof(bool& eof) override;
  uint32_t read(uint32_t n, BinData& out, uint32_t& count) override;
  uint32_t close() override;

 private:
  platform::FilePtr file_;
};

}  // namespace sigvale
