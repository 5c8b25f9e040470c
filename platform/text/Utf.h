#pragma once
// UTF-8 <-> UTF-16 conversion (the MultiByteToWideChar / WideCharToMultiByte stand-in).
// Conversion stops at the first ill-formed sequence: what was converted so far stays in
// the output and the function reports false, so callers may use the well-formed prefix.
#include <string>
#include <string_view>

namespace sigvale::text {

bool utf8ToUtf16(std::string_view in, std::u16string& out);
bool utf16ToUtf8(std::u16string_view in, std::string& out);

// Conveniences for callers that only want the well-formed prefix.
std::u16string toU16(std::string_view in);
std::string toU8(std::u16string_view in);

}  // namespace sigvale::text
