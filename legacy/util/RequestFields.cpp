/*
 * Parses one JSON request text into a document held by the object, then answers typed lookups of
 * its top-level members. Each reader goes through member, checks the JSON type and converts the
 * value, leaving `out` untouched on any failure.
 */
#include "legacy/util/RequestFields.h"

#include "legacy/util/Base64.h"
#include "legacy/util/TextConv.h"

namespace sigvale::legacy {

namespace {

// The conversion result is not checked, so a string that does not convert gives the empty string
// that utf8ToUtf16 leaves.
std::u16string toUtf16(const rapidjson::Value& v) {
  std::u16string s;
  utf8ToUtf16(std::string_view(v.GetString(), v.GetStringLength()), s);
  return s;
}

}  // namespace

bool RequestFields::parse(const std::string& utf8) {
  // Iterative parsing: the same documents as the default recursive parser, but nesting depth
  // costs heap instead of stack, so a deeply nested text cannot overflow the stack.
  doc_.Parse<rapidjson::kParseIterativeFlag>(utf8.data(), utf8.size());
  return !doc_.HasParseError() && doc_.IsObject();
}

const rapidjson::Value* RequestFields::member(const char* name) const {
  // Guards lookups when parse failed or was never called, since the root may then not be an
  // object.
  if (!doc_.IsObject()) return nullptr;
  const auto it = doc_.FindMember(name);  // the first member of that name
  return it == doc_.MemberEnd() ? nullptr : &it->value;
}

bool RequestFields::readStr(const char* name, std::u16string& out) const {
  const rapidjson::Value* v = member(name);
  if (v == nullptr || !v->IsString()) return false;
  out = toUtf16(*v);
  return true;
}

bool RequestFields::readUint(const char* name, uint32_t& out) const {
  const rapidjson::Value* v = member(name);
  if (v == nullptr || !v->IsUint()) return false;
  out = v->GetUint();
  return true;
}

bool RequestFields::readBool(const char* name, bool& out) const {
  const rapidjson::Value* v = member(name);
  if (v == nullptr || !v->IsBool()) return false;
  out = v->GetBool();
  return true;
}

bool RequestFields::readStrList(const char* name, std::vector<std::u16string>& out) const {
  const rapidjson::Value* v = member(name);
  if (v == nullptr || !v->IsArray()) return false;
  // The list is built aside and moved in only once every element is a string, so a failing list
  // leaves `out` as it was.
  std::vector<std::u16string> list;
  for (const auto& e : v->GetArray()) {
    if (!e.IsString()) return false;
    list.push_back(toUtf16(e));
  }
  out = std::move(list);
  return true;
}

bool RequestFields::readB64(const char* name, BinData& out) const {
  const rapidjson::Value* v = member(name);
  if (v == nullptr || !v->IsString()) return false;
  out = b64Decode(std::string_view(v->GetString(), v->GetStringLength()));
  return true;
}

}  // namespace sigvale::legacy
