// The PIN dialog library's entry point. The core library calls GPBG with two texts for the
// dialog, an unused third text, a 240-byte buffer with its size, and an output it ignores;
// it relies only on the buffer holding the UTF-8 PIN and its NUL, or nothing at all.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dialog/Pinentry.h"
#include "platform/text/Utf.h"

namespace {

namespace pinentry = sigvale::platform::dialog;

enum GpbgResult : int32_t { kEntered = 0, kCancelled = 1, kFailed = 2 };

std::u16string_view view(const char16_t* p) {
  if (!p) return {};
  size_t n = 0;
  while (p[n]) ++n;
  return {p, n};
}

std::string setting(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

int timeoutSetting() {
  long v = std::strtol(setting("SIGVALE_PIN_TIMEOUT", "300").c_str(), nullptr, 10);
  return v > 0 && v <= 3600 ? static_cast<int>(v) : 300;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t GPBG(const char16_t* text1, const char16_t* text2,
                                                                const char16_t* /*text3*/, unsigned char* pinBuffer,
                                                                uint32_t* pinBufferSize, uint32_t* pinLength) {
  if (pinLength) *pinLength = 0;
  if (!pinBuffer || !pinBufferSize || *pinBufferSize == 0) return kFailed;
  uint32_t size = *pinBufferSize;
  std::memset(pinBuffer, 0, size);

  pinentry::PinRequest req;
  req.program = pinentry::pinentryProgram();
  req.title = sigvale::text::toU8(view(text1));
  if (req.title.empty()) req.title = "Token PIN";
  req.description = sigvale::text::toU8(view(text2));
  if (req.description.empty()) req.description = "Enter the user PIN of your USB token.";
  req.prompt = "PIN:";
  req.timeoutSeconds = timeoutSetting();

  std::string pin;
  pinentry::PinResult r = pinentry::askPin(req, pin);
  int32_t rv = kFailed;
  if (r == pinentry::PinResult::Cancelled) {
    rv = kCancelled;
  } else if (r == pinentry::PinResult::Entered && pin.size() < size && pin.find('\0') == std::string::npos) {
    std::memcpy(pinBuffer, pin.data(), pin.size());
    if (pinLength) *pinLength = static_cast<uint32_t>(pin.size());
    rv = kEntered;
  }
  volatile char* p = pin.data();
  for (size_t i = 0; i < pin.size(); ++i) p[i] = 0;
  return rv;
}
