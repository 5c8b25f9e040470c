#pragma once
// Where handler data comes from and goes to: a type code (low 16 bits the carrier, high 16 bits
// the encoding) paired with a UTF-16 parameter.
#include <cstdint>
#include <string>

#include "core/gateway/BinData.h"
#include "core/gateway/Json.h"

namespace sigvale {

namespace datatype {
inline constexpr uint32_t kCarrierMsg = 1;
inline constexpr uint32_t kCarrierFile = 2;
inline constexpr uint32_t kEncRaw = 0x00010000;
inline constexpr uint32_t kEncBase64 = 0x00020000;
inline constexpr uint32_t kEncHex = 0x00040000;
inline constexpr uint32_t kEncUtf8 = 0x00080000;

inline constexpr uint32_t carrier(uint32_t type) { return type & 0xFFFF; }
inline constexpr uint32_t encoding(uint32_t type) { return type & 0xFFFF0000; }
inline constexpr bool isFileOutput(uint32_t type) { return carrier(type) == kCarrierFile; }
}  // namespace datatype

uint32_t getInputData(uint32_t type, const std::u16string& param, BinData& out);
uint32_t outputMsg(uint32_t type, const BinData& data, std::u16string& out);
uint32_t outputFile(uint32_t type, const std::u16string& path, const BinData& data);

// The common tail of a data handler: write the bytes to the file named by outParam (answer member
// "outputFilePath") or into the answer (member "result"). Writes nothing and returns the code on
// failure, so the caller can answer the error instead.
uint32_t writeOutput(JsonWriter& w, uint32_t outType, const std::u16string& outParam, const BinData& data);

}  // namespace sigvale
