#pragma once
// JSON types of the core library: requests are parsed into UTF-16 documents and answers are
// written by a compact UTF-16 writer into an in-memory string buffer.
#include <rapidjson/document.h>
#include <rapidjson/encodings.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace sigvale {

using JsonEncoding = rapidjson::UTF16<char16_t>;
using JsonDoc = rapidjson::GenericDocument<JsonEncoding>;
using JsonValue = rapidjson::GenericValue<JsonEncoding>;
using JsonBuffer = rapidjson::GenericStringBuffer<JsonEncoding>;
using JsonWriter = rapidjson::Writer<JsonBuffer, JsonEncoding, JsonEncoding>;

}  // namespace sigvale
