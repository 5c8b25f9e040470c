#pragma once
// Whole files in and out, with the legacy server's codes.
#include <cstdint>
#include <string>

#include "legacy/util/BinData.h"

namespace sigvale::legacy {

// Result codes of readWholeFile and writeWholeFile.
enum WholeFileCode : uint32_t {
  kFileOk = 0,
  kFileMissing = 1,
  kFileNoMemory = 2,
  kFileCannotOpen = 3,
  kFileShortRead = 4,
  kFileShortWrite = 5,
  kFileEmpty = 6,
  kFileNothingToWrite = 7,
};

// 1 when the file does not exist; 3 when it cannot be opened for binary reading (a folder
// cannot); 6 when it is empty; 2 when memory for it cannot be obtained; 4 when fewer bytes
// are read than its size; else 0 with `out` holding the bytes.
uint32_t readWholeFile(const std::u16string& path, BinData& out);
// 7 when `data` is empty; 3 when the file cannot be created or truncated for binary writing;
// 5 when fewer bytes are written than given (or they cannot be flushed); else 0.
uint32_t writeWholeFile(const std::u16string& path, const BinData& data);

}  // namespace sigvale::legacy
