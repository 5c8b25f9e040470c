#pragma once
// Whole-file reading and writing with the small file codes of the data convention
// (1 missing, 2 no memory, 3 cannot open/create, 4 short read, 5 short write, 6 empty, 7 no data).
#include <cstdint>
#include <string>

#include "core/gateway/BinData.h"

namespace sigvale {

uint32_t readWholeFile(const std::u16string& path, BinData& out);
uint32_t writeWholeFile(const std::u16string& path, const void* data, uint32_t len);
inline uint32_t writeWholeFile(const std::u16string& path, const BinData& data) {
  return writeWholeFile(path, data.buf(), data.len());
}

}  // namespace sigvale
