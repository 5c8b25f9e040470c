#include "core/services/Random.h"

#include <openssl/rand.h>

namespace sigvale {

bool genRandom(BinData& out) {
  if (out.len() == 0) return false;
  // Stir the generator before every draw with a fixed text of our own.
  static constexpr char kStir[8] = {'s', 'i', 'g', 'v', 'a', 'l', 'e', '!'};
  RAND_add(kStir, sizeof kStir, 8.0);
  if (RAND_bytes(out.buf(), static_cast<int>(out.len())) != 1) {
    out.zero();
    return false;
  }
  return true;
}

}  // namespace sigvale
