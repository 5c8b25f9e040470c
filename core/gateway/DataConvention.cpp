/*
 * Turns a request's type and parameter pair into bytes, and bytes back into an answer.
 * getInputData takes the bytes from the parameter text itself or from the file it names, then
 * decodes them by the encoding half of the type. writeOutput picks outputFile or outputMsg by
 * carrier and records the outcome in the JSON answer. Every function reports a result code instead
 * of throwing, and leaves discarding partial output to the caller.
 */
#include "core/gateway/DataConvention.h"

#include <cstring>

#include "core/gateway/AnswerWriters.h"
#include "core/gateway/Base64.h"
#include "core/gateway/Hex.h"
#include "core/gateway/Log.h"
#include "core/gateway/ResultCodes.h"
#include "core/gateway/WholeFile.h"
#include "platform/text/Utf.h"

namespace sigvale {

using namespace datatype;

namespace {

// Raw MSG input: the parameter's UTF-16 code units, little-endian, as the bytes.
uint32_t rawParamBytes(const std::u16string& param, BinData& out) {
  // Each code unit becomes two bytes, low byte first: u"A" (0x0041) gives 41 00.
  const auto n = static_cast<uint32_t>(param.size() * sizeof(char16_t));
  if (!out.resize(n)) return rc::kInputNoMemory;
  for (size_t i = 0; i < param.size(); ++i) {
    out.buf()[2 * i] = static_cast<unsigned char>(param[i] & 0xFF);
    out.buf()[2 * i + 1] = static_cast<unsigned char>(param[i] >> 8);
  }
  return rc::kOk;
}

uint32_t decodeFileText(uint32_t enc, const BinData& file, BinData& out) {
  std::string_view text = file.view();
  // Decoding stops at the first NUL byte, so a file padded with zeros after its text still
  // decodes, and anything after the NUL is ignored.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  if (enc == kEncBase64) return b64Decode(text, out) ? rc::kOk : rc::kB64InputBad;
  return hexDecode(text, out) ? rc::kOk : rc::kHexInputBad;
}

}  // namespace

uint32_t getInputData(uint32_t type, const std::u16string& param, BinData& out) {
  const uint32_t enc = encoding(type);
  // The message carrier accepts all four encodings. The file carrier accepts only raw, Base64 and
  // hex, and any other carrier value is rejected.
  switch (carrier(type)) {
    case kCarrierMsg:
      switch (enc) {
        case kEncBase64:
          return b64DecodeU16(param, out) ? rc::kOk : rc::kB64InputBad;
        case kEncHex:
          return hexDecodeU16(param, out) ? rc::kOk : rc::kHexInputBad;
        case kEncUtf8: {
          std::string u8;
          if (!text::utf16ToUtf8(param, u8)) return rc::kUtf8InputBad;
          return out.assign(u8.data(), static_cast<uint32_t>(u8.size())) ? rc::kOk : rc::kInputNoMemory;
        }
        case kEncRaw:
          return rawParamBytes(param, out);
        default:
          return rc::kEncodingUnsupported;
      }
    case kCarrierFile:
      // Raw file input is the file's bytes unchanged. Base64 and hex files are read whole first
      // and then decoded as text.
      if (enc == kEncRaw) return readWholeFile(param, out);
      if (enc == kEncBase64 || enc == kEncHex) {
        BinData file;
        if (const uint32_t code = readWholeFile(param, file); code != rc::kOk) return code;
        return decodeFileText(enc, file, out);
      }
      return rc::kEncodingUnsupported;
    default:
      return rc::kInputCarrierBad;
  }
}

uint32_t outputMsg(uint32_t type, const BinData& data, std::u16string& out) {
  // Raw is not among the message encodings, so a raw message output answers kEncodingUnsupported.
  switch (encoding(type)) {
    case kEncBase64:
      return b64EncodeU16(data, out) ? rc::kOk : rc::kB64OutputFailed;
    case kEncHex:
      return hexEncodeU16(data, out) ? rc::kOk : rc::kHexOutputFailed;
    case kEncUtf8:
      text::utf8ToUtf16(data.view(), out);  // the well-formed prefix is the answer
      return rc::kOk;
    default:
      return rc::kEncodingUnsupported;
  }
}

uint32_t outputFile(uint32_t type, const std::u16string& path, const BinData& data) {
  switch (encoding(type)) {
    case kEncRaw:
      return writeWholeFile(path, data);
    case kEncBase64: {
      const std::string t = b64Encode(data);
      return writeWholeFile(path, t.data(), static_cast<uint32_t>(t.size()));
    }
    case kEncHex: {
      const std::string t = hexEncode(data);
      return writeWholeFile(path, t.data(), static_cast<uint32_t>(t.size()));
    }
    default:
      return rc::kEncodingUnsupported;
  }
}

uint32_t writeOutput(JsonWriter& w, uint32_t outType, const std::u16string& outParam, const BinData& data) {
  // Only the file carrier takes this branch. Every other carrier goes to the message path, where
  // outputMsg then checks the encoding.
  if (isFileOutput(outType)) {
    const uint32_t code = outputFile(outType, outParam, data);
    log().info("output File : {:#010x}", code);
    if (code != rc::kOk) return code;
    writeStr(w, u"outputFilePath", outParam);
    return rc::kOk;
  }
  std::u16string text;
  const uint32_t code = outputMsg(outType, data, text);
  log().info("output MSG : {:#010x}", code);
  if (code != rc::kOk) return code;
  writeStr(w, u"result", text);
  return rc::kOk;
}

}  // namespace sigvale
