/*
 * Turns SKF name buffers into UTF-16 strings and runs the two-call buffer pattern used by SKF list
 * and export functions.
 */
#include "core/skf/SkfNames.h"

#include <algorithm>
#include <cstring>

#include "core/gateway/ResultCodes.h"
#include "platform/text/Utf.h"

namespace sigvale {

std::vector<std::u16string> splitSkfNames(const char* buf, size_t size) {
  std::vector<std::u16string> names;
  size_t pos = 0;
  // Stops at an empty name, which is how a double NUL ends the list. For "A\0BC\0\0" of size 7,
  // "A" is read and pos moves to 2, then "BC" is read and pos moves to 5, where the NUL stops the
  // loop. A last name without a NUL runs to size.
  while (buf && pos < size && buf[pos] != '\0') {
    const void* nul = std::memchr(buf + pos, 0, size - pos);
    const size_t len = nul ? static_cast<const char*>(nul) - (buf + pos) : size - pos;
    names.push_back(text::toU16(std::string_view(buf + pos, len)));
    pos += len + 1;
  }
  return names;
}

bool skfNameListed(const std::vector<std::u16string>& names, const std::u16string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

uint32_t skfTwoCall(const SkfBytesCall& call, BinData& out) {
  out.clear();
  ULONG len = 0;
  ULONG rv = call(nullptr, &len);
  if (rv != rc::kOk) return rv;
  std::vector<BYTE> buf(len, 0);
  ULONG got = len;
  rv = call(buf.empty() ? nullptr : buf.data(), &got);
  if (rv != rc::kOk) return rv;
  // The smaller of the two lengths is kept, so a second call reporting more than was allocated
  // cannot make out read past buf.
  out.assign(buf.data(), std::min(got, len));
  return rc::kOk;
}

}  // namespace sigvale
