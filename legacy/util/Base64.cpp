/*
 * Base64 encoding and decoding on OpenSSL's EVP block functions, with sizes checked against their
 * int lengths.
 */
#include "legacy/util/Base64.h"

#include <openssl/evp.h>

#include <climits>
#include <new>

namespace sigvale::legacy {

bool b64Encode(const uint8_t* data, size_t n, std::string& out) {
  out.clear();
  if (n == 0) return true;
  if (n > static_cast<size_t>(INT_MAX / 4 * 3 - 3)) return false;
  try {
    // This allows four characters per started group of three bytes, plus one for the zero
    // EVP_EncodeBlock appends: 5 bytes give 8 + 1. The resize below drops the zero.
    out.resize((n + 2) / 3 * 4 + 1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(n));
  if (written < 0) {
    out.clear();
    return false;
  }
  out.resize(static_cast<size_t>(written));
  return true;
}

BinData b64Decode(std::string_view text) {
  BinData out;
  // The length rule; texts beyond the decoder's int range give nothing.
  if (text.empty() || text.size() > static_cast<size_t>(INT_MAX)) return out;
  // Example: "QQ==" keeps 3, less 2 for the '=' signs, giving 1 byte. Six characters without '='
  // keep 3 + 2 * 3 / 4 = 4.
  size_t keep = text.size() / 4 * 3 + text.size() % 4 * 3 / 4;
  for (size_t i = text.size() >= 2 ? text.size() - 2 : 0; i < text.size(); ++i) {
    if (text[i] == '=' && keep > 0) --keep;
  }
  BinData buf;
  if (!buf.resize(text.size() / 4 * 3 + 3)) return out;
  // The decoder's result is not consulted, so bytes it did not write keep the zeros from resize.
  EVP_DecodeBlock(buf.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  out.assign(buf.data(), keep);
  return out;
}

}  // namespace sigvale::legacy
