#pragma once
// Moving payloads between the request conventions (BinData, UTF-16 texts) and the object model
// (Bytes), for the handlers that work on data.
#include <string>

#include "legacy/pki/LegacyAlg.h"
#include "legacy/util/BinData.h"

namespace sigvale::legacy {

inline Bytes toBytes(const BinData& b) { return Bytes(b.data(), b.data() + b.size()); }
inline BinData toBinData(const Bytes& b) { return BinData(b.data(), b.size()); }

// A Base64 text received as UTF-16 (a certificate in a request): converted to GB2312, then
// decoded. False when the text does not convert.
bool decodeB64Text(const std::u16string& text, Bytes& out);
// Base64 of bytes as the server writes it (ASCII widened to UTF-16); false when it cannot encode.
bool encodeB64Text(const Bytes& bytes, std::u16string& out);

}  // namespace sigvale::legacy
