/*
 * Loads the dialog library that sits beside the core module, calls its GPBG export with the two
 * prompt texts and copies the NUL-terminated bytes it writes into pin.
 */
#include "core/skf/PinDialog.h"

#include <cstring>

#include "core/gateway/Log.h"
#include "core/gateway/ModuleState.h"
#include "core/skf/SkfProv.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/text/Utf.h"

namespace sigvale {

namespace {

using Gpbg = int32_t (*)(const char16_t*, const char16_t*, const char16_t*, unsigned char*, uint32_t*, uint32_t*);
constexpr uint32_t kPinBufferSize = 240;

}  // namespace

uint32_t askPinDialog(const std::u16string& text1, const std::u16string& text2, std::string& pin) {
  pin.clear();
  // Loaded at each dialog and never unloaded; the loader keeps one copy.
  platform::DynamicLibrary lib(text::toU8(moduleSibling(kPinDialogLibrary)));
  auto gpbg = lib.loaded() ? lib.function<Gpbg>("GPBG") : nullptr;
  if (!gpbg) {
    log().error("PIN dialog library not usable: {}", lib.loaded() ? "GPBG not exported" : lib.error());
    return kSkfNoEntryPoint;
  }
  unsigned char buffer[kPinBufferSize + 1] = {};  // one spare NUL whatever the dialog writes
  // size starts at 240, one short of the buffer, so the string copy below always finds a
  // terminator even when the dialog fills all it is told.
  uint32_t size = kPinBufferSize;
  uint32_t unused = 0;
  const std::u16string empty;
  gpbg(text1.c_str(), text2.c_str(), empty.c_str(), buffer, &size, &unused);
  pin.assign(reinterpret_cast<const char*>(buffer));
  // The stack copy of the PIN is wiped once it has been copied out.
  std::memset(buffer, 0, sizeof buffer);
  return 0;
}

}  // namespace sigvale
