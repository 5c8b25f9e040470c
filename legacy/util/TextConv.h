#pragma once
// The legacy server's text conversions, each one whole buffer through iconv with a fixed output
// capacity. An empty input gives an empty output and succeeds.
#include <string>
#include <string_view>

namespace sigvale::legacy {

// UTF-16LE -> UTF-8; on failure the output is left empty (and false returned).
bool utf16ToUtf8(std::u16string_view in, std::string& out);
// UTF-8 -> UTF-16LE; on failure the output is left empty.
bool utf8ToUtf16(std::string_view in, std::u16string& out);
// UTF-16LE -> GB2312, for Base64 texts received as UTF-16 and PINs; false when the text holds a
// character GB2312 does not have.
bool utf16ToGb2312(std::u16string_view in, std::string& out);
// ASCII -> UTF-16LE, for the Base64 and hexadecimal texts the server produces.
bool asciiToUtf16(std::string_view in, std::u16string& out);

}  // namespace sigvale::legacy
