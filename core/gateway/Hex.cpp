/*
 * Converts bytes to and from lower-case hex, with UTF-16 wrappers that go through UTF-8. Decoding
 * needs an even length and writes one byte per pair of characters.
 */
#include "core/gateway/Hex.h"

#include "platform/text/Utf.h"

namespace sigvale {

std::string hexEncode(const void* p, size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(2 * n, '\0');
  const auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = kDigits[b[i] >> 4];
    out[2 * i + 1] = kDigits[b[i] & 0x0F];
  }
  return out;
}

namespace {
unsigned char nibble(unsigned char c) {
  // '7' (0x37) gives 7; 'c' (0x63) gives 3 + 9 = 12, and 'C' (0x43) also gives 12.
  return (c & 0x30) == 0x30 ? (c & 0x0F) : static_cast<unsigned char>((c & 0x07) + 9);
}
}  // namespace

bool hexDecode(std::string_view text, BinData& out) {
  out.clear();
  // An odd length fails with out empty; an empty text succeeds with out empty.
  if (text.size() % 2 != 0) return false;
  if (text.empty()) return true;
  if (!out.resize(static_cast<uint32_t>(text.size() / 2))) return false;
  for (size_t i = 0; i < out.len(); ++i) {
    out.buf()[i] = static_cast<unsigned char>(
        (nibble(static_cast<unsigned char>(text[2 * i])) << 4) |
        nibble(static_cast<unsigned char>(text[2 * i + 1])));
  }
  return true;
}

bool hexEncodeU16(const BinData& d, std::u16string& out) {
  return text::utf8ToUtf16(hexEncode(d), out);
}

bool hexDecodeU16(std::u16string_view t, BinData& out) {
  std::string u8;
  if (!text::utf16ToUtf8(t, u8)) {
    out.clear();
    return false;
  }
  return hexDecode(u8, out);
}

}  // namespace sigvale
