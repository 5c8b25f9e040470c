/*
 * Gets a token's user PIN either from one line of standard input or through the GPBG export of the
 * kelui.so dialog library in the tool directory, and overwrites PIN text once it has been used.
 */
#include "cli/PinPrompt.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <iostream>

#include "cli/ToolPaths.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace sigvale::cli {

namespace {
using Gpbg = int32_t (*)(const char16_t*, const char16_t*, const char16_t*, unsigned char*, uint32_t*, uint32_t*);
constexpr uint32_t kPinBufferSize = 240;
}  // namespace

bool readPinLine(std::string& pin) {
  std::getline(std::cin, pin);
  // A CRLF line end leaves '\r' after getline, so it is dropped: "1234\r" becomes "1234".
  if (!pin.empty() && pin.back() == '\r') pin.pop_back();
  return !pin.empty();
}

bool askUserPin(std::string& pin) {
  pin.clear();
  platform::DynamicLibrary lib(toolDirectory() + "/kelui.so");
  auto gpbg = lib.loaded() ? lib.function<Gpbg>("GPBG") : nullptr;
  if (!gpbg) {
    std::cerr << "sigvale: the PIN dialog cannot be shown: " << (lib.loaded() ? "GPBG not exported" : lib.error())
              << "\n";
    return false;
  }
  // The extra byte beyond kPinBufferSize stays zero, so the buffer is NUL-terminated even when the
  // dialog uses all 240 bytes it is offered.
  unsigned char buffer[kPinBufferSize + 1] = {};
  uint32_t size = kPinBufferSize;
  uint32_t length = 0;
  gpbg(u"sigvale", u"Enter the user PIN of the token to make the key on it.", u"", buffer, &size, &length);
  pin.assign(reinterpret_cast<const char*>(buffer));
  // The stack copy is zeroed once the PIN is held in pin.
  std::memset(buffer, 0, sizeof buffer);
  return !pin.empty();
}

void wipePin(std::string& pin) {
  // The characters are overwritten before clear, because clear alone leaves the old bytes in the
  // string's storage.
  std::fill(pin.begin(), pin.end(), '\0');
  pin.clear();
}

}  // namespace sigvale::cli
