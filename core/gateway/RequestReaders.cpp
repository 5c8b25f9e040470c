#include "core/gateway/RequestReaders.h"

#include "core/gateway/Base64.h"

namespace sigvale {

namespace {

// First member of that exact name, or null. The root is checked to be an object by the gateway;
// the readers check again so they never read outside an object.
const JsonValue* field(const JsonDoc& doc, const char16_t* name) {
  if (!doc.IsObject()) return nullptr;
  const auto it = doc.FindMember(name);
  return it == doc.MemberEnd() ? nullptr : &it->value;
}

std::u16string toStringUpToNul(const JsonValue& v) {
  std::u16string s(v.GetString(), v.GetStringLength());
  const auto nul = s.find(u'\0');
  if (nul != std::u16string::npos) s.resize(nul);
  return s;
}

}  // namespace

bool readStr(const JsonDoc& doc, const char16_t* name, std::u16string& out) {
  const JsonValue* v = field(doc, name);
  if (v == nullptr || !v->IsString()) return false;
  out = toStringUpToNul(*v);
  return true;
}

bool readUint(const JsonDoc& doc, const char16_t* name, uint32_t& out) {
  const JsonValue* v = field(doc, name);
  // IsUint holds only for integers written without a fraction or exponent, 0..4294967295.
  if (v == nullptr || !v->IsUint()) return false;
  out = v->GetUint();
  return true;
}

bool readBool(const JsonDoc& doc, const char16_t* name, bool& out) {
  const JsonValue* v = field(doc, name);
  if (v == nullptr || !v->IsBool()) return false;
  out = v->GetBool();
  return true;
}

bool readB64(const JsonDoc& doc, const char16_t* name, BinData& out) {
  const JsonValue* v = field(doc, name);
  if (v == nullptr || !v->IsString()) return false;
  const std::u16string text = toStringUpToNul(*v);
  if (text.size() <= 3) {
    out.clear();
    return true;
  }
  BinData decoded;
  if (!b64DecodeU16(text, decoded)) return false;
  out = std::move(decoded);
  return true;
}

bool readStrList(const JsonDoc& doc, const char16_t* name, std::vector<std::u16string>& out) {
  const JsonValue* v = field(doc, name);
  if (v == nullptr || !v->IsArray()) return false;
  std::vector<std::u16string> list;
  list.reserve(v->Size());
  for (const auto& e : v->GetArray()) {
    if (!e.IsString()) return false;
    list.push_back(toStringUpToNul(e));
  }
  out = std::move(list);
  return true;
}

}  // namespace sigvale
