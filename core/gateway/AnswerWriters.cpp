/*
 * Writes JSON answer members from UTF-16 keys and values, and the retCode/retMsg envelope: success
 * writes code 0 with the text success, while an error writes the code and its hex text.
 */
#include "core/gateway/AnswerWriters.h"

#include <cstdio>

namespace sigvale {

void writeKey(JsonWriter& w, std::u16string_view key) {
  // Lengths are passed explicitly, so the views need no terminating zero.
  w.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
}

void writeStr(JsonWriter& w, std::u16string_view key, std::u16string_view value) {
  writeKey(w, key);
  w.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}

void writeUint(JsonWriter& w, std::u16string_view key, uint32_t value) {
  writeKey(w, key);
  w.Uint(value);
}

void writeBool(JsonWriter& w, std::u16string_view key, bool value) {
  writeKey(w, key);
  w.Bool(value);
}

void writeSuccess(JsonWriter& w) {
  writeUint(w, u"retCode", 0);
  writeStr(w, u"retMsg", u"success");
}

void writeError(JsonWriter& w, uint32_t code) {
  writeUint(w, u"retCode", code);
  writeStr(w, u"retMsg", codeText(code));
}

std::u16string codeText(uint32_t code) {
  // Eight hex digits plus the zero snprintf appends; for example, 255 becomes 000000FF.
  char text[9];
  std::snprintf(text, sizeof text, "%08X", code);
  return std::u16string(text, text + 8);
}

}  // namespace sigvale
