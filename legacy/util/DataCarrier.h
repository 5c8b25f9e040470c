#pragma once
// Where a handler's payload comes from and where its result goes: a type whose low 16 bits name
// the carrier (1: the parameter is the data as text; 2: the parameter is a file path) and whose
// high 16 bits the encoding (0x1 raw, 0x2 Base64, 0x8 UTF-8 text).
#include <cstdint>
#include <string>

#include "legacy/util/BinData.h"

namespace sigvale::legacy {

inline constexpr uint32_t kCarrierText = 1;
inline constexpr uint32_t kCarrierFile = 2;
inline constexpr uint32_t kEncodingRaw = 0x1;
inline constexpr uint32_t kEncodingBase64 = 0x2;
inline constexpr uint32_t kEncodingUtf8 = 0x8;

inline constexpr uint32_t kErrUnknownCarrier = 0x20000001;
inline constexpr uint32_t kErrUnknownEncoding = 0x20000002;
inline constexpr uint32_t kErrTextConversion = 0x10000001;
inline constexpr uint32_t kErrBase64Encoder = 0x10000002;

// The input bytes named by (type, param); 0 or a code (a carrier or encoding code above, or a
// readWholeFile code). Raw on the text carrier takes each UTF-16 unit as one byte (Latin-1);
// a unit above 0xFF is a conversion failure.
uint32_t parseIn(uint32_t type, const std::u16string& param, BinData& out);
// Delivers `data` to (type, param); on the text carrier `param` becomes the text to show.
// Raw on the text carrier gives each byte as one UTF-16 unit (Latin-1), the inverse of parseIn.
uint32_t parseOut(uint32_t type, std::u16string& param, const BinData& data);

}  // namespace sigvale::legacy
