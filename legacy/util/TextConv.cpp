#include "legacy/util/TextConv.h"

#include <iconv.h>

#include <limits>
#include <new>
#include <string>
#include <vector>

namespace sigvale::legacy {

namespace {

// The converters of this thread, opened once: opening one loads the code-page module, which costs
// more than a request's conversions.
class Converters {
 public:
  ~Converters() {
    for (const Entry& e : open_) iconv_close(e.cd);
  }
  // The converter between the two names, reset to its initial state; (iconv_t)-1 when none exists.
  iconv_t get(const char* to, const char* from) {
    for (const Entry& e : open_) {
      if (e.to == to && e.from == from) {
        iconv(e.cd, nullptr, nullptr, nullptr, nullptr);
        return e.cd;
      }
    }
    const iconv_t cd = iconv_open(to, from);
    if (cd != reinterpret_cast<iconv_t>(-1)) open_.push_back({to, from, cd});
    return cd;
  }

 private:
  struct Entry {
    std::string to, from;
    iconv_t cd;
  };
  std::vector<Entry> open_;
};

// Converts `inBytes` from one code page to another with room for `capacity` output bytes.
bool convert(const char* to, const char* from, const void* in, size_t inBytes, size_t capacity,
             std::vector<char>& out) {
  out.clear();
  if (inBytes == 0) return true;
  thread_local Converters converters;
  const iconv_t cd = converters.get(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  bool ok = false;
  try {
    out.resize(capacity);
    char* inPtr = const_cast<char*>(static_cast<const char*>(in));
    char* outPtr = out.data();
    size_t inLeft = inBytes, outLeft = capacity;
    // A stateless conversion: no shift sequence to flush at the end.
    ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
    out.resize(ok ? capacity - outLeft : 0);
  } catch (const std::bad_alloc&) {
    out.clear();
  }
  return ok;
}

// Capacity n * perUnit + extra, or nothing when that does not fit in a size_t.
bool capacityOf(size_t n, size_t perUnit, size_t extra, size_t& capacity) {
  if (n > (std::numeric_limits<size_t>::max() - extra) / perUnit) return false;
  capacity = n * perUnit + extra;
  return true;
}

bool toUtf16(const char* from, std::string_view in, std::u16string& out) {
  out.clear();
  size_t capacity = 0;
  std::vector<char> buf;
  if (!capacityOf(in.size(), 4 * sizeof(char16_t), 0, capacity) ||
      !convert("UTF-16LE", from, in.data(), in.size(), capacity, buf)) {
    return false;
  }
  out.resize(buf.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char16_t>(static_cast<uint8_t>(buf[2 * i]) | (static_cast<uint8_t>(buf[2 * i + 1]) << 8));
  }
  return true;
}

bool fromUtf16(const char* to, std::u16string_view in, size_t perChar, size_t extra, std::string& out) {
  out.clear();
  size_t capacity = 0;
  std::vector<char> bytes, buf;
  if (!capacityOf(in.size(), perChar, extra, capacity)) return false;
  try {
    bytes.resize(in.size() * 2);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (size_t i = 0; i < in.size(); ++i) {  // little-endian whatever the host
    bytes[2 * i] = static_cast<char>(in[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(in[i] >> 8);
  }
  if (!convert(to, "UTF-16LE", bytes.data(), bytes.size(), capacity, buf)) return false;
  out.assign(buf.begin(), buf.end());
  return true;
}

}  // namespace

bool utf16ToUtf8(std::u16string_view in, std::string& out) { return fromUtf16("UTF-8", in, 6, 1, out); }

bool utf8ToUtf16(std::string_view in, std::u16string& out) { return toUtf16("UTF-8", in, out); }

bool utf16ToGb2312(std::u16string_view in, std::string& out) { return fromUtf16("GB2312", in, 2, 1, out); }

bool asciiToUtf16(std::string_view in, std::u16string& out) { return toUtf16("ASCII", in, out); }

}  // namespace sigvale::legacy
