/*
 * Encodes and decodes SM2 signatures and ciphertexts as DER by hand. Encoding builds the SEQUENCE
 * body from minimal INTEGERs and OCTET STRINGs, then wraps it with a tag and a length. Decoding
 * reads the outer SEQUENCE, splits it into exactly the expected number of elements and
 * right-aligns each INTEGER into 32 bytes. Outputs are cleared first and stay empty on any
 * failure.
 */
#include "sm/Sm2Der.h"

#include <cstring>

#include "sm/Sm2Point.h"

namespace sigvale::sm {
namespace {

constexpr uint8_t kTagInteger = 0x02;
constexpr uint8_t kTagOctets = 0x04;
constexpr uint8_t kTagSequence = 0x30;
constexpr size_t kCoordLen = 32;
constexpr size_t kHashLen = 32;

struct Element {
  uint8_t tag = 0;
  const uint8_t* data = nullptr;
  size_t len = 0;
};

// Reads one tag-length-value at *pos; definite lengths of up to four length bytes.
bool readElement(const uint8_t* p, size_t end, size_t& pos, Element& el) {
  // Needs at least a tag and a length byte. The long form refuses 0x80 (indefinite length) and
  // length fields of more than four bytes.
  if (pos + 2 > end) return false;
  el.tag = p[pos++];
  size_t len = p[pos++];
  if (len & 0x80) {
    size_t n = len & 0x7F;
    if (n == 0 || n > 4 || pos + n > end) return false;
    len = 0;
    for (size_t i = 0; i < n; ++i) len = (len << 8) | p[pos++];
    if (len < 0x80) return false;  // long form for a short length is not DER
  }
  // Written as len > end - pos so that a huge length cannot wrap the sum.
  if (len > end - pos) return false;
  el.data = p + pos;
  el.len = len;
  pos += len;
  return true;
}

// The SEQUENCE filling the whole input, split into its elements.
bool readSequence(const uint8_t* der, size_t len, Element* out, size_t count) {
  if (der == nullptr) return false;
  size_t pos = 0;
  Element seq;
  // The SEQUENCE must end exactly at len, and its elements must end exactly at its own end, so
  // trailing bytes at either level fail.
  if (!readElement(der, len, pos, seq) || seq.tag != kTagSequence || pos != len) return false;
  size_t inner = 0;
  for (size_t i = 0; i < count; ++i)
    if (!readElement(seq.data, seq.len, inner, out[i])) return false;
  return inner == seq.len;
}

// An INTEGER's magnitude right-aligned into 32 bytes.
bool integerTo32(const Element& el, uint8_t* out) {
  if (el.tag != kTagInteger || el.len == 0) return false;
  const uint8_t* p = el.data;
  size_t n = el.len;
  while (n > 0 && *p == 0) ++p, --n;
  if (n > kCoordLen) return false;
  std::memset(out, 0, kCoordLen - n);
  if (n != 0) std::memcpy(out + kCoordLen - n, p, n);
  return true;
}

void putLength(std::vector<uint8_t>& out, size_t len) {
  if (len < 0x80) {
    out.push_back(uint8_t(len));
    return;
  }
  uint8_t bytes[4];
  size_t n = 0;
  // Length bytes are gathered least significant first and written back reversed: 300 gives 0x82
  // 0x01 0x2C.
  for (size_t v = len; v != 0; v >>= 8) bytes[n++] = uint8_t(v);
  out.push_back(uint8_t(0x80 | n));
  while (n > 0) out.push_back(bytes[--n]);
}

// A 32-byte unsigned big-endian number as a minimal DER INTEGER.
void putInteger(std::vector<uint8_t>& out, const uint8_t* v) {
  size_t skip = 0;
  while (skip < kCoordLen - 1 && v[skip] == 0) ++skip;
  const bool sign = (v[skip] & 0x80) != 0;
  out.push_back(kTagInteger);
  putLength(out, kCoordLen - skip + (sign ? 1 : 0));
  if (sign) out.push_back(0);
  out.insert(out.end(), v + skip, v + kCoordLen);
}

void putOctets(std::vector<uint8_t>& out, const uint8_t* v, size_t len) {
  out.push_back(kTagOctets);
  putLength(out, len);
  out.insert(out.end(), v, v + len);
}

void wrapSequence(const std::vector<uint8_t>& body, std::vector<uint8_t>& der) {
  der.clear();
  der.reserve(body.size() + 6);
  der.push_back(kTagSequence);
  putLength(der, body.size());
  der.insert(der.end(), body.begin(), body.end());
}

}  // namespace

bool sm2SigRawToDer(const uint8_t* raw, size_t len, std::vector<uint8_t>& der) {
  der.clear();
  // The body is at most two 35-byte INTEGERs, 70 bytes, so the SEQUENCE length fits in one byte.
  if (raw == nullptr || len != 2 * kCoordLen) return false;
  std::vector<uint8_t> body;
  putInteger(body, raw);
  putInteger(body, raw + kCoordLen);
  wrapSequence(body, der);
  return true;
}

bool sm2SigDerToRaw(const uint8_t* der, size_t len, std::vector<uint8_t>& raw) {
  raw.clear();
  Element el[2];
  std::vector<uint8_t> out(2 * kCoordLen);
  if (!readSequence(der, len, el, 2) || !integerTo32(el[0], out.data()) ||
      !integerTo32(el[1], out.data() + kCoordLen))
    return false;
  raw = std::move(out);
  return true;
}

bool sm2CipherRawToDer(const uint8_t* raw, size_t len, std::vector<uint8_t>& der) {
  der.clear();
  // Any input of at least 96 bytes is accepted, so an empty C2 encodes as an empty OCTET STRING.
  if (raw == nullptr || len < 2 * kCoordLen + kHashLen) return false;
  std::vector<uint8_t> body;
  body.reserve(len + 16);
  putInteger(body, raw);
  putInteger(body, raw + kCoordLen);
  putOctets(body, raw + 2 * kCoordLen, kHashLen);
  putOctets(body, raw + 2 * kCoordLen + kHashLen, len - 2 * kCoordLen - kHashLen);
  wrapSequence(body, der);
  return true;
}

bool sm2CipherDerToRaw(const uint8_t* der, size_t len, std::vector<uint8_t>& raw) {
  raw.clear();
  Element el[4];
  // The tags of x and y are checked by integerTo32, so only the OCTET STRING tags are checked
  // here.
  if (!readSequence(der, len, el, 4) || el[2].tag != kTagOctets || el[3].tag != kTagOctets ||
      el[2].len < kHashLen)  // a longer C3 contributes its first 32 bytes
    return false;
  std::vector<uint8_t> out(2 * kCoordLen + kHashLen + el[3].len);
  if (!integerTo32(el[0], out.data()) || !integerTo32(el[1], out.data() + kCoordLen)) return false;
  // C1 must be a point of the curve.
  Sm2Ap pt;
  if (!sm2PointFromBytes(pt, out.data())) return false;
  std::memcpy(out.data() + 2 * kCoordLen, el[2].data, kHashLen);
  if (el[3].len != 0) std::memcpy(out.data() + 2 * kCoordLen + kHashLen, el[3].data, el[3].len);
  raw = std::move(out);
  return true;
}

}  // namespace sigvale::sm
