/*
 * Loads the core library from a path and binds its init, hdlReqU8 and hdlReqU16 exports, keeping
 * in error_ the reason if loading or binding fails. Each request passes the route and parameter
 * text to the library. The library fills a response buffer allocated through hostAlloc, which the
 * request method copies into the answer and then releases with std::free.
 */
#include "cli/CoreLibrary.h"

#include <cstdlib>

namespace sigvale::cli {

namespace {
// The allocator handed to the library for response buffers; it uses malloc so that the request
// methods can release those buffers with free.
void* hostAlloc(uint32_t size) { return std::malloc(size); }
}  // namespace

CoreLibrary::CoreLibrary(const std::string& path) : lib_(path) {
  if (!lib_.loaded()) {
    error_ = lib_.error();
    return;
  }
  init_ = lib_.function<decltype(init_)>("init");
  u8_ = lib_.function<decltype(u8_)>("hdlReqU8");
  u16_ = lib_.function<decltype(u16_)>("hdlReqU16");
  if (!init_ || !u8_ || !u16_) error_ = path + " lacks the init/hdlReqU8/hdlReqU16 exports";
}

uint32_t CoreLibrary::requestU8(const std::string& route, const std::string& params, std::string& answer) const {
  HdlBuf req{const_cast<char*>(params.c_str()), static_cast<uint32_t>(params.size())};
  HdlBuf resp{nullptr, 0};
  const uint32_t code = u8_(route.c_str(), &req, &resp, hostAlloc);
  // The response is copied and freed only when the code is 0; on any other code, answer keeps
  // whatever it held before.
  if (code == 0) {
    answer.assign(static_cast<const char*>(resp.p), resp.l);
    std::free(resp.p);
  }
  return code;
}

uint32_t CoreLibrary::requestU16(const std::u16string& route, const std::u16string& params,
                                 std::u16string& answer) const {
  HdlBuf req{const_cast<char16_t*>(params.c_str()), static_cast<uint32_t>(params.size())};
  HdlBuf resp{nullptr, 0};
  const uint32_t code = u16_(route.c_str(), &req, &resp, hostAlloc);
  if (code == 0) {
    // resp.l counts bytes, so halving it gives the number of UTF-16 units: a 10-byte response
    // becomes 5 char16_t.
    answer.assign(static_cast<const char16_t*>(resp.p), resp.l / 2);
    std::free(resp.p);
  }
  return code;
}

}  // namespace sigvale::cli
