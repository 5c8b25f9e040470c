/*
 * Converts a TokenRecord to and from JSON text, writing every byte field as lowercase hexadecimal.
 * encodeToken streams the record through one rapidjson Writer, using writePin and writeSlot for
 * the nested objects. decodeToken parses into a Document and walks it top-down through readApp,
 * readContainer, readPin and readSlot, each failing on the first missing or mistyped member. The
 * record is reset only once the text parses as an object, so a later failure leaves it partly
 * filled. findApp and findContainer return pointers into the vectors, found by a linear search on
 * name.
 */
#include "softskf/TokenCodec.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace softskf {
namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;
using Value = rapidjson::Value;

// Each byte becomes two digits, high nibble first: 0xA7 gives "a7", so the output is exactly twice
// the input length.
std::string toHex(const Bytes& b) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  s.reserve(b.size() * 2);
  for (uint8_t c : b) {
    s.push_back(digits[c >> 4]);
    s.push_back(digits[c & 15]);
  }
  return s;
}

// Accepts either case, so "A7" and "a7" decode alike; -1 marks any other character so that fromHex
// rejects it.
int nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool fromHex(const std::string& s, Bytes& out) {
  // An odd length cannot be whole bytes, so "abc" fails here before out is touched.
  if (s.size() % 2) return false;
  // out is cleared only after the length check; if a bad digit turns up later, out keeps the bytes
  // decoded before it.
  out.clear();
  out.reserve(s.size() / 2);
  for (size_t i = 0; i < s.size(); i += 2) {
    int hi = nibble(s[i]), lo = nibble(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    // For "7f", hi is 7 and lo is 15, giving 0x7F.
    out.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return true;
}

void hexField(Writer& w, const char* key, const Bytes& b) {
  w.Key(key);
  w.String(toHex(b).c_str());
}

void writePin(Writer& w, const char* key, const PinRecord& p) {
  w.Key(key);
  w.StartObject();
  hexField(w, "salt", p.salt);
  hexField(w, "verifier", p.verifier);
  hexField(w, "wrappedDataKey", p.wrappedDataKey);
  w.Key("maxRetry");
  // The counters are written as unsigned numbers so that readUint's IsUint check accepts them when
  // the text is read back.
  w.Uint(p.maxRetry);
  w.Key("remaining");
  w.Uint(p.remaining);
  w.Key("isDefault");
  w.Bool(p.isDefault);
  w.EndObject();
}

void writeSlot(Writer& w, const char* key, const KeySlot& s) {
  w.Key(key);
  w.StartObject();
  hexField(w, "publicKey", s.publicKey);
  hexField(w, "sealedPrivate", s.sealedPrivate);
  hexField(w, "certificate", s.certificate);
  w.EndObject();
}

// Readers: each answers false when the member is missing or of another type.
bool readStr(const Value& o, const char* key, std::string& out) {
  auto it = o.FindMember(key);
  if (it == o.MemberEnd() || !it->value.IsString()) return false;
  // Assigning with the stored length keeps a string that holds NUL bytes whole.
  out.assign(it->value.GetString(), it->value.GetStringLength());
  return true;
}

bool readHex(const Value& o, const char* key, Bytes& out) {
  std::string s;
  // An empty hex string decodes to empty Bytes, which is how an empty certificate survives a round
  // trip.
  return readStr(o, key, s) && fromHex(s, out);
}

bool readUint(const Value& o, const char* key, uint32_t& out) {
  auto it = o.FindMember(key);
  // IsUint rejects negatives, fractions and values above 32 bits, so -1 or 4294967296 fail instead
  // of wrapping.
  if (it == o.MemberEnd() || !it->value.IsUint()) return false;
  out = it->value.GetUint();
  return true;
}

// array selects which kind of value is required; a member of the other kind is treated like a
// missing one, so callers test only for null.
const Value* member(const Value& o, const char* key, bool array) {
  auto it = o.FindMember(key);
  if (it == o.MemberEnd()) return nullptr;
  if (array ? !it->value.IsArray() : !it->value.IsObject()) return nullptr;
  return &it->value;
}

bool readPin(const Value& o, const char* key, PinRecord& p) {
  const Value* v = member(o, key, false);
  if (!v) return false;
  // isDefault is read by hand because there is no bool reader; the other fields go through the &&
  // chain, which stops at the first failure.
  auto def = v->FindMember("isDefault");
  if (def == v->MemberEnd() || !def->value.IsBool()) return false;
  p.isDefault = def->value.GetBool();
  return readHex(*v, "salt", p.salt) && readHex(*v, "verifier", p.verifier) &&
         readHex(*v, "wrappedDataKey", p.wrappedDataKey) && readUint(*v, "maxRetry", p.maxRetry) &&
         readUint(*v, "remaining", p.remaining);
}

bool readSlot(const Value& o, const char* key, KeySlot& s) {
  const Value* v = member(o, key, false);
  return v && readHex(*v, "publicKey", s.publicKey) && readHex(*v, "sealedPrivate", s.sealedPrivate) &&
         readHex(*v, "certificate", s.certificate);
}

// IsObject is tested first because rapidjson requires an object before FindMember is called on a
// value.
bool readContainer(const Value& v, ContainerRecord& c) {
  return v.IsObject() && readStr(v, "name", c.name) && readUint(v, "type", c.type) &&
         readSlot(v, "sign", c.sign) && readSlot(v, "exchange", c.exchange);
}

bool readApp(const Value& v, AppRecord& a) {
  if (!v.IsObject() || !readStr(v, "name", a.name) || !readPin(v, "user", a.user) ||
      !readPin(v, "admin", a.admin))
    return false;
  const Value* cs = member(v, "containers", true);
  if (!cs) return false;
  for (const auto& c : cs->GetArray()) {
    // The element is appended first and then filled in place by readContainer.
    a.containers.emplace_back();
    if (!readContainer(c, a.containers.back())) return false;
  }
  return true;
}

}  // namespace

std::string encodeToken(const TokenRecord& t) {
  rapidjson::StringBuffer buf;
  Writer w(buf);
  w.StartObject();
  w.Key("format");
  // decodeToken does not read this member back.
  w.Uint(1);
  w.Key("serial");
  w.String(t.serial.c_str());
  w.Key("label");
  w.String(t.label.c_str());
  w.Key("manufacturer");
  w.String(t.manufacturer.c_str());
  w.Key("issuer");
  w.String(t.issuer.c_str());
  w.Key("kdfIterations");
  w.Uint(t.kdfIterations);
  w.Key("apps");
  w.StartArray();
  for (const auto& a : t.apps) {
    w.StartObject();
    w.Key("name");
    w.String(a.name.c_str());
    writePin(w, "user", a.user);
    writePin(w, "admin", a.admin);
    w.Key("containers");
    w.StartArray();
    for (const auto& c : a.containers) {
      w.StartObject();
      w.Key("name");
      w.String(c.name.c_str());
      w.Key("type");
      w.Uint(c.type);
      writeSlot(w, "sign", c.sign);
      writeSlot(w, "exchange", c.exchange);
      w.EndObject();
    }
    w.EndArray();
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  // Building from GetSize copies exactly the bytes the writer produced.
  return std::string(buf.GetString(), buf.GetSize());
}

bool decodeToken(const std::string& text, TokenRecord& t) {
  rapidjson::Document d;
  // Parsing with an explicit length means the text need not end in a NUL.
  d.Parse(text.data(), text.size());
  if (d.HasParseError() || !d.IsObject()) return false;
  // Reset only after a successful parse, so a syntax error leaves the caller's record unchanged.
  t = TokenRecord{};
  if (!readStr(d, "serial", t.serial) || !readStr(d, "label", t.label) ||
      !readStr(d, "manufacturer", t.manufacturer) || !readStr(d, "issuer", t.issuer) ||
      !readUint(d, "kdfIterations", t.kdfIterations))
    return false;
  const Value* apps = member(d, "apps", true);
  if (!apps) return false;
  for (const auto& a : apps->GetArray()) {
    t.apps.emplace_back();
    if (!readApp(a, t.apps.back())) return false;
  }
  return true;
}

// With duplicate names the first wins; the pointer stays valid only until apps is resized.
AppRecord* TokenRecord::findApp(const std::string& n) {
  for (auto& a : apps)
    if (a.name == n) return &a;
  return nullptr;
}

// Same search as findApp: the first match wins, and the pointer lasts only until containers is
// resized.
ContainerRecord* AppRecord::findContainer(const std::string& n) {
  for (auto& c : containers)
    if (c.name == n) return &c;
  return nullptr;
}

}  // namespace softskf
