/*
 * Turns a DER-encoded X.509 name into text in the manner of CertNameToStrW. decodeName walks the
 * name's SEQUENCE of SETs of type-and-value pairs with readTlv, turning each type into a dotted
 * OID and each value into text or a '#' hex form. render then joins them with the separators,
 * labels and quoting that dwStrType selects. Any decoding failure yields empty text, and the
 * result is copied into the caller's buffer with size-query and truncation behaviour.
 */
#include "platform/certname/CertName.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/Utf.h"

namespace sigvale::platform {

namespace {

using Bytes = std::basic_string_view<unsigned char>;

// One DER element: tag, content, and the whole encoding.
struct Tlv {
  unsigned char tag = 0;
  Bytes content;
  Bytes whole;
};

// Reads one definite-length element with a one-byte tag from the front of `in` and advances it.
std::optional<Tlv> readTlv(Bytes& in) {
  // Two bytes are the minimum: a tag and a short-form length.
  if (in.size() < 2) return std::nullopt;
  const unsigned char tag = in[0];
  if ((tag & 0x1F) == 0x1F) return std::nullopt;  // multi-byte tags never occur in names
  size_t pos = 1;
  size_t len = in[pos++];
  // In the long form the low seven bits count the length bytes, at most four; 0x82 0x01 0x00 gives
  // length 256.
  if (len & 0x80) {
    const size_t count = len & 0x7F;
    if (count == 0 || count > 4 || in.size() < pos + count) return std::nullopt;
    len = 0;
    for (size_t i = 0; i < count; ++i) len = (len << 8) | in[pos++];
  }
  // Written as a subtraction, which cannot wrap because pos is already known to lie within the
  // input.
  if (in.size() - pos < len) return std::nullopt;
  Tlv t;
  t.tag = tag;
  t.content = in.substr(pos, len);
  t.whole = in.substr(0, pos + len);
  in.remove_prefix(pos + len);
  return t;
}

std::optional<std::string> oidToDotted(Bytes c) {
  // The last byte must end an arc, since a set top bit means more bytes follow.
  if (c.empty() || (c.back() & 0x80)) return std::nullopt;
  std::string out;
  uint64_t arc = 0;
  bool first = true;
  for (unsigned char b : c) {
    // Stops before another seven-bit shift could overflow 64 bits.
    if (arc > (UINT64_MAX >> 7)) return std::nullopt;
    arc = (arc << 7) | (b & 0x7F);
    if (b & 0x80) continue;
    if (first) {
      // The first encoded arc holds two arcs. 0x55 is 85, giving top 2 and 85 - 80 = 5, so the
      // bytes 55 04 03 give 2.5.4.3.
      const uint64_t top = arc < 40 ? 0 : (arc < 80 ? 1 : 2);
      out = std::to_string(top) + "." + std::to_string(arc - top * 40);
      first = false;
    } else {
      out += "." + std::to_string(arc);
    }
    arc = 0;
  }
  return out;
}

struct X500Key {
  const char* oid;
  const char16_t* key;
};

constexpr X500Key kX500Keys[] = {
    {"2.5.4.3", u"CN"},         {"2.5.4.7", u"L"},
    {"2.5.4.10", u"O"},         {"2.5.4.11", u"OU"},
    {"1.2.840.113549.1.9.1", u"E"}, {"2.5.4.6", u"C"},
    {"2.5.4.8", u"S"},          {"2.5.4.9", u"STREET"},
    {"2.5.4.12", u"T"},         {"2.5.4.42", u"G"},
    {"2.5.4.43", u"I"},         {"2.5.4.4", u"SN"},
    {"2.5.4.5", u"SERIALNUMBER"}, {"0.9.2342.19200300.100.1.25", u"DC"},
    {"2.5.4.13", u"Description"}, {"2.5.4.17", u"PostalCode"},
    {"2.5.4.18", u"POBox"},     {"2.5.4.20", u"Phone"},
};

std::u16string label(const std::string& dotted, uint32_t strType) {
  const std::u16string oidText = text::toU16(dotted);
  // CERT_OID_NAME_STR labels every attribute by its dotted OID; other types use a known short key,
  // or "OID." followed by the dotted form.
  if (strType == CERT_OID_NAME_STR) return oidText;
  for (const X500Key& k : kX500Keys) {
    if (dotted == k.oid) return k.key;
  }
  return u"OID." + oidText;
}

std::u16string hexValue(Bytes b) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string out = u"#";
  for (unsigned char c : b) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0x0F]);
  }
  return out;
}

// Each byte becomes one UTF-16 unit, reading the bytes as Latin-1.
std::u16string eightBit(Bytes b) { return std::u16string(b.begin(), b.end()); }

std::optional<std::u16string> stringText(const Tlv& v) {
  const Bytes c = v.content;
  switch (v.tag) {
    case 0x0C: {  // UTF8String
      std::u16string out;
      if (!text::utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(c.data()), c.size()), out))
        return std::nullopt;
      return out;
    }
    case 0x14: {  // TeletexString: UTF-8 first, 8-bit characters when that fails
      std::u16string out;
      if (text::utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(c.data()), c.size()), out))
        return out;
      return eightBit(c);
    }
    case 0x12: case 0x13: case 0x15: case 0x16: case 0x19: case 0x1A: case 0x1B:
      return eightBit(c);  // Numeric, Printable, Videotex, IA5, Graphic, Visible, General
    case 0x1E: {  // BMPString, big-endian UTF-16
      // Each pair of bytes is one unit, high byte first, so 00 41 gives 'A'; an odd length fails.
      if (c.size() % 2) return std::nullopt;
      std::u16string out;
      for (size_t i = 0; i < c.size(); i += 2) out.push_back(char16_t((c[i] << 8) | c[i + 1]));
      return out;
    }
    case 0x1C: {  // UniversalString, big-endian UTF-32
      if (c.size() % 4) return std::nullopt;
      std::u16string out;
      for (size_t i = 0; i < c.size(); i += 4) {
        const uint32_t cp = (uint32_t(c[i]) << 24) | (uint32_t(c[i + 1]) << 16) | (uint32_t(c[i + 2]) << 8) | c[i + 3];
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        // Code points above 0xFFFF become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, giving
        // 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
          out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
          out.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
          out.push_back(char16_t(cp));
        }
      }
      return out;
    }
    default:
      return std::nullopt;
  }
}

struct Value {
  std::u16string text;
  bool isHex = false;  // '#' form: never quoted
};

std::optional<Value> valueText(const Tlv& v) {
  if (v.tag == 0x04) return Value{hexValue(v.content), true};  // octet string: its content octets
  if (auto s = stringText(v)) return Value{std::move(*s), false};
  if (v.tag == 0x0C || v.tag == 0x1E || v.tag == 0x1C) return std::nullopt;  // malformed string
  return Value{hexValue(v.whole), true};  // any other type: the encoded value
}

bool isSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

bool needsQuotes(const std::u16string& v) {
  // Empty values, and values with leading or trailing whitespace (space, or tab through carriage
  // return), are quoted as well.
  if (v.empty() || isSpace(v.front()) || isSpace(v.back())) return true;
  static constexpr std::u16string_view kSpecial = u",+=\"\n<>#;";
  return v.find_first_of(kSpecial) != std::u16string::npos;
}

std::u16string quoted(const std::u16string& v) {
  std::u16string out = u"\"";
  for (char16_t c : v) {
    out.push_back(c);
    // An inner quote is doubled, so the value a"b renders as "a""b".
    if (c == u'"') out.push_back(u'"');
  }
  out.push_back(u'"');
  return out;
}

struct Attr {
  std::string oid;
  std::u16string value;
  bool isHex = false;
};

std::optional<std::vector<std::vector<Attr>>> decodeName(Bytes der) {
  auto name = readTlv(der);
  // The outer SEQUENCE must span the whole input; any trailing bytes make the name fail.
  if (!name || name->tag != 0x30 || !der.empty()) return std::nullopt;
  std::vector<std::vector<Attr>> rdns;
  Bytes rest = name->content;
  while (!rest.empty()) {
    auto set = readTlv(rest);
    // Each RDN must be a non-empty SET, and its attributes keep their encoded order.
    if (!set || set->tag != 0x31 || set->content.empty()) return std::nullopt;
    std::vector<Attr> rdn;
    Bytes members = set->content;
    while (!members.empty()) {
      auto atv = readTlv(members);
      if (!atv || atv->tag != 0x30) return std::nullopt;
      Bytes parts = atv->content;
      auto type = readTlv(parts);
      auto value = readTlv(parts);
      // Each pair must hold exactly an OID and one value, with nothing after them.
      if (!type || type->tag != 0x06 || !value || !parts.empty()) return std::nullopt;
      auto oid = oidToDotted(type->content);
      auto valueStr = valueText(*value);
      // One failing attribute spoils the whole name, which CertNameToStrW then renders as empty
      // text.
      if (!oid || !valueStr) return std::nullopt;
      rdn.push_back(Attr{*oid, std::move(valueStr->text), valueStr->isHex});
    }
    rdns.push_back(std::move(rdn));
  }
  return rdns;
}

std::u16string render(const std::vector<std::vector<Attr>>& rdnsIn, uint32_t dwStrType) {
  const uint32_t type = dwStrType & 0xFFFF;
  // Copied so the reverse flag can reorder the RDNs without touching the caller's list.
  std::vector<std::vector<Attr>> rdns = rdnsIn;
  if (dwStrType & CERT_NAME_STR_REVERSE_FLAG) std::reverse(rdns.begin(), rdns.end());
  std::u16string rdnSep = u", ";
  if (dwStrType & CERT_NAME_STR_SEMICOLON_FLAG) rdnSep = u"; ";
  // Checked after the semicolon flag, so CRLF wins when both flags are set.
  if (dwStrType & CERT_NAME_STR_CRLF_FLAG) rdnSep = u"\r\n";
  const std::u16string attrSep = (dwStrType & CERT_NAME_STR_NO_PLUS_FLAG) ? u" " : u" + ";
  const bool quoting = !(dwStrType & CERT_NAME_STR_NO_QUOTING_FLAG);

  std::u16string out;
  for (size_t i = 0; i < rdns.size(); ++i) {
    if (i) out += rdnSep;
    for (size_t j = 0; j < rdns[i].size(); ++j) {
      const Attr& a = rdns[i][j];
      if (j) out += attrSep;
      // CERT_SIMPLE_NAME_STR gives the values only, with no label and no '='.
      if (type != CERT_SIMPLE_NAME_STR) out += label(a.oid, type) + u"=";
      out += (quoting && !a.isHex && needsQuotes(a.value)) ? quoted(a.value) : a.value;
    }
  }
  return out;
}

}  // namespace

uint32_t CertNameToStrW(uint32_t dwCertEncodingType, const CERT_NAME_BLOB* pName, uint32_t dwStrType,
                        char16_t* psz, uint32_t csz) {
  std::u16string text;
  if ((dwCertEncodingType & 0xFFFF) == X509_ASN_ENCODING && pName != nullptr &&
      (pName->pbData != nullptr || pName->cbData == 0)) {
    const uint32_t type = dwStrType & 0xFFFF;
    // Types outside the simple-to-X500 range, and an empty blob, leave the text empty.
    if (type >= CERT_SIMPLE_NAME_STR && type <= CERT_X500_NAME_STR && pName->cbData != 0) {
      if (auto rdns = decodeName(Bytes(pName->pbData, pName->cbData))) text = render(*rdns, dwStrType);
    }
  }
  // The length including the terminating zero, which is what a size query (null buffer or zero
  // csz) returns.
  const uint32_t needed = static_cast<uint32_t>(text.size()) + 1;
  if (psz == nullptr || csz == 0) return needed;
  // Truncates to fit: a text of 10 units with csz 4 copies 3 units, ends them with a zero and
  // returns 4.
  const uint32_t n = std::min<uint32_t>(needed - 1, csz - 1);
  std::copy_n(text.data(), n, psz);
  psz[n] = 0;
  return n + 1;
}

}  // namespace sigvale::platform
