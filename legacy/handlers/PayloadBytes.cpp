/*
 * Converts between Base64 text held as UTF-16 and raw bytes, in both directions.
 */
#include "legacy/handlers/PayloadBytes.h"

#include "legacy/util/Base64.h"
#include "legacy/util/TextConv.h"

namespace sigvale::legacy {

bool decodeB64Text(const std::u16string& text, Bytes& out) {
  std::string gb;
  // Only the text conversion can fail: the decoded result is taken as it comes, so malformed
  // Base64 still returns true.
  if (!utf16ToGb2312(text, gb)) return false;
  out = toBytes(b64Decode(gb));
  return true;
}

bool encodeB64Text(const Bytes& bytes, std::u16string& out) {
  std::string ascii;
  return b64Encode(bytes.data(), bytes.size(), ascii) && asciiToUtf16(ascii, out);
}

}  // namespace sigvale::legacy
