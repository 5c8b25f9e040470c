#include "legacy/pki/RandomBytes.h"

#include <openssl/rand.h>

namespace sigvale::legacy {

namespace {
// Mixed into the generator before each draw. It is a public constant, so it is credited with no
// entropy: the generator seeds itself from the operating system.
const char kStir[8] = {'L', 'u', 'm', 'S', 'i', 'g', 'v', 'a'};
}  // namespace

bool randomBytes(size_t n, Bytes& out) {
  out.clear();
  if (n == 0 || n > size_t(INT32_MAX)) return false;
  RAND_add(kStir, sizeof kStir, 0.0);
  Bytes buf(n);
  if (RAND_bytes(buf.data(), int(n)) != 1) return false;
  out = std::move(buf);
  return true;
}

}  // namespace sigvale::legacy
