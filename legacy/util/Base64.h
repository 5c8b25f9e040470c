#pragma once
// Base64 of the legacy server: OpenSSL's block encoder and decoder (standard alphabet, '='
// padding, no line breaks).
#include <string>
#include <string_view>

#include "legacy/util/BinData.h"

namespace sigvale::legacy {

// False when the data is too large for the encoder or no memory is left.
bool b64Encode(const uint8_t* data, size_t n, std::string& out);
inline bool b64Encode(const BinData& data, std::string& out) { return b64Encode(data.data(), data.size(), out); }

// The block decoder's output, of which three quarters of the text length, less one for each '='
// among the last two characters, are kept. Unlike the core library's decoder this does not refuse
// a malformed text (the server's own rule): the bytes the decoder did not write stay zero.
BinData b64Decode(std::string_view text);

}  // namespace sigvale::legacy
