#pragma once
// Answer members and the "retCode"/"retMsg" envelope.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/gateway/Json.h"

namespace sigvale {

void writeKey(JsonWriter& w, std::u16string_view key);
void writeStr(JsonWriter& w, std::u16string_view key, std::u16string_view value);
void writeUint(JsonWriter& w, std::u16string_view key, uint32_t value);
void writeBool(JsonWriter& w, std::u16string_view key, bool value);
void writeSuccess(JsonWriter& w);
void writeError(JsonWriter& w, uint32_t code);

// "%08X" of a result code, as "retMsg" and the logs show it.
std::u16string codeText(uint32_t code);

}  // namespace sigvale
