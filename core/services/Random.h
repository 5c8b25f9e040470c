#pragma once
#include "core/gateway/BinData.h"

namespace sigvale {

// Fills all of `out` (its current length) with random bytes from the crypto library's generator.
// False for an empty buffer, or when the generator fails (the buffer is then zeroed, so bytes that
// did not come from the generator are never mistaken for random ones).
bool genRandom(BinData& out);

}  // namespace sigvale
