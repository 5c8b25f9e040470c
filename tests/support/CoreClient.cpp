/*
 * Loads a built core library and calls its exports the way a host would. A request goes in as a
 * pointer and a length, and the library fills the response through hostAlloc, the allocator passed
 * with each call. That is why the response is released here with free. The constructor throws when
 * loading fails, so a constructed client always holds a loaded library.
 */
#include "tests/support/CoreClient.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "platform/text/Utf.h"

namespace sigvale::test {

namespace {
struct Buf {
  void* p;
  uint32_t l;
};
using Alloc = void* (*)(uint32_t);
using U8Fn = uint32_t (*)(const char*, Buf*, Buf*, Alloc);
using U16Fn = uint32_t (*)(const char16_t*, Buf*, Buf*, Alloc);
void* hostAlloc(uint32_t n) { return std::malloc(n); }
}  // namespace

CoreClient::CoreClient(const std::string& path) : lib_(path) {
  if (!lib_.loaded()) throw std::runtime_error("cannot load " + path + ": " + lib_.error());
}

std::string CoreClient::standardEditionPath() { return std::string(SIGVALE_BUILD_DIR) + "/bin/lumsigvalecore.so"; }
std::string CoreClient::tokenEditionPath() { return std::string(SIGVALE_BUILD_DIR) + "/bin/token/lumsigvalecore.so"; }

void CoreClient::init() const { lib_.function<void (*)()>("init")(); }

Answer CoreClient::callU8(const std::string& route, const std::string& params) const {
  Buf req{const_cast<char*>(params.c_str()), static_cast<uint32_t>(params.size())};
  Buf resp{nullptr, 0};
  Answer a;
  a.code = lib_.function<U8Fn>("hdlReqU8")(route.c_str(), &req, &resp, hostAlloc);
  if (a.code == 0) {
    // The response is read only when the export returns 0; otherwise json stays empty.
    a.json.assign(static_cast<const char*>(resp.p), resp.l);
    std::free(resp.p);
  }
  return a;
}

Answer CoreClient::callU16(const std::u16string& route, const std::u16string& params) const {
  Buf req{const_cast<char16_t*>(params.c_str()), static_cast<uint32_t>(params.size())};
  Buf resp{nullptr, 0};
  Answer a;
  a.code = lib_.function<U16Fn>("hdlReqU16")(route.c_str(), &req, &resp, hostAlloc);
  if (a.code == 0) {
    // resp.l is read as a byte count, so it is halved to get char16_t units: 10 bytes give 5
    // units.
    a.json = text::toU8(std::u16string_view(static_cast<const char16_t*>(resp.p), resp.l / 2));
    std::free(resp.p);
  }
  return a;
}

}  // namespace sigvale::test
