/*
 * Runs one request. The UTF-16 path finds the route, builds a fresh handler and parses the request
 * JSON. It then lets the handler read its fields and write an answer object, and copies the
 * serialized answer into a block from the caller's allocator. The UTF-8 path converts the name and
 * parameters to UTF-16, runs the same path with runtimeAlloc, then converts the answer back and
 * frees the intermediate block. Every failure returns a code and leaves resp untouched.
 */
#include "core/gateway/Gateway.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/gateway/Log.h"
#include "core/gateway/ResultCodes.h"
#include "platform/text/Utf.h"

namespace sigvale {

namespace {

// Copies `n` answer bytes into a caller-allocated block of n + 4 zeroed bytes.
uint32_t deliver(const void* bytes, uint32_t n, HdlBuf* resp, pfuncMemAlloc alloc) {
  // The four extra zero bytes leave a NUL terminator after the text for both UTF-8 and UTF-16
  // readers. This check keeps n + 4 from wrapping around.
  if (n > UINT32_MAX - 4) return rc::kAnswerAllocFailed;
  void* block = alloc ? alloc(n + 4) : nullptr;
  if (block == nullptr) {
    log().debug("pfuncMemAlloc is NULL !!!");
    return rc::kAnswerAllocFailed;
  }
  std::memset(block, 0, n + 4);
  std::memcpy(block, bytes, n);
  resp->p = block;
  resp->l = n;
  return rc::kOk;
}

std::u16string_view untilNul(const char16_t* s) {
  return std::u16string_view(s, std::char_traits<char16_t>::length(s));
}

}  // namespace

void* runtimeAlloc(uint32_t size) { return std::malloc(size); }

uint32_t handleRequestU16(const RouteTable& table, const char16_t* reqName, const HdlBuf* req,
                          HdlBuf* resp, pfuncMemAlloc alloc) {
  const std::u16string_view name = untilNul(reqName);
  log().debug("hdlReqU16 : {} , pReq = {}", logText(name), static_cast<const void*>(req));

  const Route* route = findRoute(table, name);
  if (route == nullptr) {
    log().info("no handler for route {}", logText(name));
    return rc::kNoRoute;
  }
  std::unique_ptr<IHandler> handler = route->make();

  JsonDoc doc;
  // Iterative parsing: deeply nested input cannot exhaust the stack.
  doc.Parse<rapidjson::kParseIterativeFlag>(static_cast<const char16_t*>(req->p));
  if (doc.HasParseError()) {
    log().info("request is not JSON : error {} at {}", static_cast<int>(doc.GetParseError()),
               doc.GetErrorOffset());
    return rc::kBadJson;
  }
  // The readers expect an object; any other root is a parameter error.
  if (!doc.IsObject()) {
    log().info("request root is not an object");
    return rc::kBadParam;
  }
  if (const uint32_t code = handler->initReq(doc); code != rc::kOk) return code;

  JsonBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  // If getResp fails, the half-written buffer is dropped and only the code is returned; the object
  // is closed only on success.
  if (const uint32_t code = handler->getResp(writer); code != rc::kOk) return code;
  writer.EndObject();

  // GetSize is in bytes, so n counts bytes of UTF-16 text, not characters.
  const auto bytes = static_cast<uint32_t>(buffer.GetSize());
  return deliver(buffer.GetString(), bytes, resp, alloc);
}

uint32_t handleRequestU8(const RouteTable& table, const char* reqName, const HdlBuf* req,
                         HdlBuf* resp, pfuncMemAlloc alloc) {
  // Ill-formed input is used up to the first bad sequence.
  const std::u16string name = text::toU16(reqName);
  const std::u16string params = text::toU16(static_cast<const char*>(req->p));
  // l is the character count of the converted text. params owns the buffer for the whole call.
  HdlBuf inner{const_cast<char16_t*>(params.c_str()), static_cast<uint32_t>(params.size())};
  HdlBuf answer{nullptr, 0};
  const uint32_t code = handleRequestU16(table, name.c_str(), &inner, &answer, runtimeAlloc);
  if (code != rc::kOk) return code;

  const std::string u8 = text::toU8(untilNul(static_cast<const char16_t*>(answer.p)));
  std::free(answer.p);
  return deliver(u8.data(), static_cast<uint32_t>(u8.size()), resp, alloc);
}

}  // namespace sigvale
