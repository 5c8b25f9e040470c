/*
 * Converts between the JSON wire messages and CallRequest/CallResult, and runs a parsed request
 * against a DispatchObject. Incoming text first goes through parseDoc, which counts nesting
 * without parsing and then parses iteratively with UTF-8 validation. Only a JSON object of bounded
 * depth reaches the field checks. Variants map one to one onto JSON null, booleans, integers,
 * doubles and strings, with strings converted between UTF-8 and UTF-16.
 */
#include "platform/objsrv/WireProtocol.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <limits>

#include "platform/text/Utf.h"

namespace sigvale::platform::objsrv {

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// The conversion's result is passed back so that a caller can refuse a string that does not
// convert.
bool toU16Strict(const rapidjson::Value& v, std::u16string& out) {
  return text::utf8ToUtf16(std::string_view(v.GetString(), v.GetStringLength()), out);
}

void writeU16(Writer& w, const std::u16string& s) {
  const std::string u8 = text::toU8(s);
  w.String(u8.data(), static_cast<rapidjson::SizeType>(u8.size()));
}

bool readVariant(const rapidjson::Value& v, Variant& out) {
  if (v.IsNull()) {
    out = std::monostate{};
  } else if (v.IsBool()) {
    out = v.GetBool();
  } else if (v.IsInt64()) {
    out = v.GetInt64();
  } else if (v.IsNumber()) {
    out = v.GetDouble();
  } else if (v.IsString()) {
    std::u16string s;
    if (!toU16Strict(v, s)) return false;
    out = std::move(s);
  } else {
    return false;  // arrays and objects are not automation values here
  }
  return true;
}

void writeVariant(Writer& w, const Variant& v) {
  if (std::holds_alternative<std::monostate>(v)) {
    w.Null();
  } else if (const auto* b = std::get_if<bool>(&v)) {
    w.Bool(*b);
  } else if (const auto* i = std::get_if<int64_t>(&v)) {
    w.Int64(*i);
  } else if (const auto* d = std::get_if<double>(&v)) {
    w.Double(*d);
  } else {
    writeU16(w, std::get<std::u16string>(v));
  }
}

// A message is an object of scalars and one array: nothing legitimate nests deeper than this.
constexpr size_t kMaxNesting = 16;

// How deep arrays and objects nest, outside strings; stops counting past the cap.
size_t nestingDepth(std::string_view json) {
  size_t depth = 0, deepest = 0;
  bool inString = false;
  // Counting stops once the cap is passed, because the caller only needs to know the limit was
  // exceeded; 17 opening brackets return 17 without reading further.
  for (size_t i = 0; i < json.size() && deepest <= kMaxNesting; ++i) {
    const char c = json[i];
    if (inString) {
      if (c == '\\') {
        // A backslash skips the next character, so an escaped quote inside a string does not end
        // it.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == '}' || c == ']') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

// Iterative parsing after a depth check: no message can exhaust the stack, here or when the
// document is taken apart.
bool parseDoc(std::string_view json, rapidjson::Document& doc) {
  if (nestingDepth(json) > kMaxNesting) return false;
  doc.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(json.data(), json.size());
  // A valid JSON array or scalar is still refused, because every message must be an object.
  return !doc.HasParseError() && doc.IsObject();
}

}  // namespace

bool parseCallRequest(std::string_view json, CallRequest& out, std::string& why) {
  rapidjson::Document doc;
  if (!parseDoc(json, doc)) {
    why = "the message is not a JSON object";
    return false;
  }
  // Resetting first ensures that no field from an earlier request survives; the steps below set
  // only what the message holds.
  out = CallRequest{};
  if (auto it = doc.FindMember("id"); it != doc.MemberEnd()) {
    if (!it->value.IsInt64()) {
      why = "\"id\" must be an integer";
      return false;
    }
    out.id = it->value.GetInt64();
  }
  auto op = doc.FindMember("op");
  if (op == doc.MemberEnd() || !op->value.IsString()) {
    why = "\"op\" is missing";
    return false;
  }
  const std::string_view opName(op->value.GetString(), op->value.GetStringLength());
  if (opName == "call") {
    out.op = CallOp::Call;
  } else if (opName == "get") {
    out.op = CallOp::Get;
  } else if (opName == "ids") {
    out.op = CallOp::Ids;
  } else {
    why = "unknown \"op\"";
    return false;
  }
  auto name = doc.FindMember("name");
  auto dispid = doc.FindMember("dispid");
  // When both are given, the name wins and "dispid" is not read. With op "ids", a dispid alone is
  // refused: {"op":"ids","dispid":1} ends in the "name or dispid is required" error.
  if (name != doc.MemberEnd()) {
    if (!name->value.IsString() || !toU16Strict(name->value, out.name) || out.name.empty()) {
      why = "\"name\" must be a non-empty string";
      return false;
    }
  } else if (dispid != doc.MemberEnd() && out.op != CallOp::Ids) {
    // IsInt requires the value to fit in 32 bits, matching the int32 field; 2147483648 is refused.
    if (!dispid->value.IsInt()) {
      why = "\"dispid\" must be an integer";
      return false;
    }
    out.dispid = dispid->value.GetInt();
  } else {
    why = "a \"name\" or a \"dispid\" is required";
    return false;
  }
  if (auto args = doc.FindMember("args"); args != doc.MemberEnd()) {
    if (!args->value.IsArray()) {
      why = "\"args\" must be an array";
      return false;
    }
    // One bad element refuses the whole request, although out.args may already hold the elements
    // before it.
    for (const auto& a : args->value.GetArray()) {
      Variant v;
      if (!readVariant(a, v)) {
        why = "an argument is not a string, number, boolean or null";
        return false;
      }
      out.args.push_back(std::move(v));
    }
  }
  return true;
}

std::string encodeCallRequest(const CallRequest& req) {
  rapidjson::StringBuffer buf;
  Writer w(buf);
  w.StartObject();
  w.Key("id");
  w.Int64(req.id);
  w.Key("op");
  w.String(req.op == CallOp::Call ? "call" : req.op == CallOp::Get ? "get" : "ids");
  // The DISPID is written only when no name is set, so a request carrying both goes out by name,
  // as the parser prefers.
  if (req.dispid && req.name.empty()) {
    w.Key("dispid");
    w.Int(*req.dispid);
  } else {
    w.Key("name");
    writeU16(w, req.name);
  }
  w.Key("args");
  w.StartArray();
  for (const auto& a : req.args) writeVariant(w, a);
  w.EndArray();
  w.EndObject();
  return buf.GetString();
}

std::string encodeCallResult(int64_t id, const CallResult& result) {
  rapidjson::StringBuffer buf;
  Writer w(buf);
  w.StartObject();
  w.Key("id");
  w.Int64(id);
  if (result.succeeded()) {
    w.Key("result");
    writeVariant(w, result.value);
  } else {
    w.Key("error");
    w.StartObject();
    w.Key("hresult");
    // The HRESULT is written as an unsigned number, so a failure code with the top bit set appears
    // positive, as in 2147483651.
    w.Uint(result.hr);
    w.Key("source");
    writeU16(w, result.error.source);
    w.Key("iid");
    w.String(result.error.iid.c_str());
    w.Key("description");
    writeU16(w, result.error.description);
    w.EndObject();
  }
  w.EndObject();
  return buf.GetString();
}

bool parseCallResult(std::string_view json, int64_t& id, CallResult& out) {
  rapidjson::Document doc;
  if (!parseDoc(json, doc)) return false;
  auto idIt = doc.FindMember("id");
  if (idIt == doc.MemberEnd() || !idIt->value.IsInt64()) return false;
  id = idIt->value.GetInt64();
  out = CallResult{};
  // A "result" member is taken before any "error" member, and its value must still be a scalar
  // variant.
  if (auto r = doc.FindMember("result"); r != doc.MemberEnd()) return readVariant(r->value, out.value);
  auto e = doc.FindMember("error");
  if (e == doc.MemberEnd() || !e->value.IsObject()) return false;
  const auto& err = e->value;
  auto hr = err.FindMember("hresult");
  // An error whose hresult counts as success is refused, so an error answer can never read as a
  // successful call.
  if (hr == err.MemberEnd() || !hr->value.IsUint() || succeeded(hr->value.GetUint())) return false;
  out.hr = out.error.hr = hr->value.GetUint();
  // The conversion results of the text fields are not checked, so a string that does not convert
  // does not reject the answer.
  if (auto s = err.FindMember("source"); s != err.MemberEnd() && s->value.IsString()) toU16Strict(s->value, out.error.source);
  if (auto s = err.FindMember("iid"); s != err.MemberEnd() && s->value.IsString()) out.error.iid = s->value.GetString();
  if (auto s = err.FindMember("description"); s != err.MemberEnd() && s->value.IsString()) {
    toU16Strict(s->value, out.error.description);
  }
  return true;
}

CallResult perform(DispatchObject& object, const CallRequest& req) {
  int32_t dispid = 0;
  // A name takes precedence over a DISPID here, as in parsing.
  if (!req.name.empty()) {
    const HRESULT hr = object.idOfName(req.name, dispid);
    if (!succeeded(hr)) return CallResult::fail(hr);
  } else if (req.dispid) {
    dispid = *req.dispid;
  } else {
    // A request with neither a name nor a DISPID is answered as an unknown name and is not
    // invoked.
    return CallResult::fail(DISP_E_UNKNOWNNAME);
  }
  // "ids" stops after resolving and returns the DISPID as an integer result; e.g. a member with
  // DISPID 1 yields 1.
  if (req.op == CallOp::Ids) return CallResult::ok(static_cast<int64_t>(dispid));
  return object.invoke(dispid, req.op == CallOp::Get ? InvokeKind::PropertyGet : InvokeKind::Method, req.args);
}

}  // namespace sigvale::platform::objsrv
