/*
 * Wraps OpenSSL's block Base64 encoder and decoder, sizing the output buffers and correcting the
 * decoded length for padding, and adds UTF-16 forms that convert through UTF-8.
 */
#include "core/gateway/Base64.h"

#include <openssl/evp.h>

#include <cctype>

#include "platform/text/Utf.h"

namespace sigvale {

std::string b64Encode(const void* p, size_t n) {
  if (n == 0) return {};
  // Every 3 input bytes become 4 characters, rounded up; for example, 5 bytes need 8 characters.
  std::string out(4 * ((n + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      static_cast<const unsigned char*>(p), static_cast<int>(n));
  // The string is cut to the length OpenSSL reports; a negative result gives an empty string.
  out.resize(written < 0 ? 0 : static_cast<size_t>(written));
  return out;
}

bool b64Decode(std::string_view text, BinData& out) {
  out.clear();
  if (text.empty()) return true;
  // EVP_DecodeBlock skips leading white space and trailing white space/line ends itself; the
  // padding rule below is applied to the full text, trailing line end included.
  const size_t n = text.size();
  BinData decoded;
  // The decoder writes 3 bytes per 4 characters; the extra 3 bytes cover a text length that is not
  // a multiple of 4.
  if (!decoded.resize(static_cast<uint32_t>((n / 4) * 3 + 3))) return false;
  const int len = EVP_DecodeBlock(decoded.buf(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(n));
  if (len < 0) return false;
  size_t result = static_cast<size_t>(len);
  // EVP_DecodeBlock counts padding as zero bytes, so each trailing '=' removes one byte; for
  // example, a 4-character group ending in '==' decodes to 3 bytes and is cut to 1.
  if (n >= 1 && text[n - 1] == '=' && result > 0) --result;
  if (n >= 2 && text[n - 2] == '=' && result > 0) --result;
  decoded.resize(static_cast<uint32_t>(result));
  out = std::move(decoded);
  return true;
}

bool b64EncodeU16(const BinData& d, std::u16string& out) {
  return text::utf8ToUtf16(b64Encode(d), out);
}

bool b64DecodeU16(std::u16string_view t, BinData& out) {
  std::string u8;
  // A failed conversion clears out before returning false.
  if (!text::utf16ToUtf8(t, u8)) {
    out.clear();
    return false;
  }
  return b64Decode(u8, out);
}

}  // namespace sigvale
