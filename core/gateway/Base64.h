#pragma once
// Standard Base64 with padding and no line breaks.
#include <string>
#include <string_view>

#include "core/gateway/BinData.h"

namespace sigvale {

std::string b64Encode(const void* p, size_t n);
inline std::string b64Encode(const BinData& d) { return b64Encode(d.buf(), d.len()); }
bool b64Decode(std::string_view text, BinData& out);

// UTF-16 forms: convert through UTF-8 first; a failed conversion fails.
bool b64EncodeU16(const BinData& d, std::u16string& out);
bool b64DecodeU16(std::u16string_view text, BinData& out);

}  // namespace sigvale
