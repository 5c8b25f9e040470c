#pragma once
// Typed readers of request fields. Each returns false (and leaves the member unchanged) when the
// field is missing, of another JSON type, or cannot be decoded; the first occurrence of a
// repeated name counts.
#include <cstdint>
#include <string>
#include <vector>

#include "core/gateway/BinData.h"
#include "core/gateway/Json.h"

namespace sigvale {

bool readStr(const JsonDoc& doc, const char16_t* name, std::u16string& out);
bool readUint(const JsonDoc& doc, const char16_t* name, uint32_t& out);
bool readBool(const JsonDoc& doc, const char16_t* name, bool& out);
bool readB64(const JsonDoc& doc, const char16_t* name, BinData& out);
bool readStrList(const JsonDoc& doc, const char16_t* name, std::vector<std::u16string>& out);

}  // namespace sigvale
