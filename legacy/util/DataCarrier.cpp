/*
 * Moves binary data in and out of handler parameters. The type packs a carrier in its low 16 bits
 * and an encoding in its high 16 bits, so 0x00020001 has carrier 1 and encoding 2. parseIn reads
 * the bytes from the text, or from the file the parameter names, and parseOut writes them back the
 * same way. Both return 0 or an error code.
 */
#include "legacy/util/DataCarrier.h"

#include "legacy/util/Base64.h"
#include "legacy/util/TextConv.h"
#include "legacy/util/WholeFile.h"

namespace sigvale::legacy {

namespace {

uint32_t carrierOf(uint32_t type) { return type & 0xFFFF; }
uint32_t encodingOf(uint32_t type) { return type >> 16; }

uint32_t textIn(uint32_t encoding, const std::u16string& param, BinData& out) {
  switch (encoding) {
    case kEncodingRaw: {
      std::string bytes;
      for (char16_t c : param) {
        // Raw text holds one byte per UTF-16 unit, so only units up to 0xFF are accepted.
        if (c > 0xFF) return kErrTextConversion;
        bytes.push_back(static_cast<char>(c));
      }
      out.assign(bytes.data(), bytes.size());
      return 0;
    }
    case kEncodingBase64: {
      std::string text;
      if (!utf16ToGb2312(param, text)) return kErrTextConversion;
      out = b64Decode(text);
      return 0;
    }
    case kEncodingUtf8: {
      std::string text;
      utf16ToUtf8(param, text);  // a text that does not convert gives no bytes
      out.assign(text.data(), text.size());
      return 0;
    }
    default:
      return kErrUnknownEncoding;
  }
}

uint32_t fileIn(uint32_t encoding, const std::u16string& path, BinData& out) {
  if (encoding != kEncodingRaw && encoding != kEncodingBase64) return kErrUnknownEncoding;
  BinData bytes;
  if (const uint32_t c = readWholeFile(path, bytes); c != kFileOk) return c;
  if (encoding == kEncodingRaw) {
    out = std::move(bytes);
    return 0;
  }
  // The Base64 text is read up to its first zero byte.
  const size_t size = bytes.size();
  // Four zero bytes appended after the content stop the length scan inside the buffer when the
  // file holds no zero.
  if (!bytes.resize(size + 4)) return kFileNoMemory;
  const auto* text = reinterpret_cast<const char*>(bytes.data());
  out = b64Decode(std::string_view(text, std::char_traits<char>::length(text)));
  return 0;
}

std::string upToZero(const BinData& data) {
  const auto* p = reinterpret_cast<const char*>(data.data());
  std::string s(p, data.size());
  // This keeps the text before the first zero byte, or all of it when there is none.
  return s.substr(0, s.find('\0'));
}

}  // namespace

uint32_t parseIn(uint32_t type, const std::u16string& param, BinData& out) {
  // out is cleared first, so every error returns empty data.
  out.clear();
  switch (carrierOf(type)) {
    case kCarrierText: return textIn(encodingOf(type), param, out);
    case kCarrierFile: return fileIn(encodingOf(type), param, out);
    default: return kErrUnknownCarrier;
  }
}

uint32_t parseOut(uint32_t type, std::u16string& param, const BinData& data) {
  const uint32_t carrier = carrierOf(type), encoding = encodingOf(type);
  if (carrier != kCarrierText && carrier != kCarrierFile) return kErrUnknownCarrier;
  std::string b64;
  // The data is encoded once up front for both carriers; UTF-8 into a file is refused as an
  // unknown encoding.
  if (encoding == kEncodingBase64 && !b64Encode(data, b64)) return kErrBase64Encoder;
  if (carrier == kCarrierFile) {
    if (encoding == kEncodingRaw) return writeWholeFile(param, data);
    if (encoding == kEncodingBase64) return writeWholeFile(param, BinData(b64.data(), b64.size()));
    return kErrUnknownEncoding;
  }
  switch (encoding) {
    case kEncodingRaw:
      // Each byte becomes one unit from 0 to 255, the inverse of raw text input.
      param.assign(data.data(), data.data() + data.size());
      return 0;
    case kEncodingBase64:
      asciiToUtf16(b64, param);
      return 0;
    case kEncodingUtf8:
      utf8ToUtf16(upToZero(data), param);
      return 0;
    default:
      return kErrUnknownEncoding;
  }
}

}  // namespace sigvale::legacy
