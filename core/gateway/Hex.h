#pragma once
// Lower-case hexadecimal codec. Decoding does not validate digits: (c & 0x0F) for '0'-'9'-like
// characters, (c & 0x07) + 9 otherwise, so both letter cases work.
#include <string>
#include <string_view>

#include "core/gateway/BinData.h"

namespace sigvale {

std::string hexEncode(const void* p, size_t n);
inline std::string hexEncode(const BinData& d) { return hexEncode(d.buf(), d.len()); }
bool hexDecode(std::string_view text, BinData& out);

bool hexEncodeU16(const BinData& d, std::u16string& out);
bool hexDecodeU16(std::u16string_view text, BinData& out);

}  // namespace sigvale
