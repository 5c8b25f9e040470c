#pragma once
// Random bytes from the crypto library's generator for session keys and IVs.
#include <cstddef>

#include "legacy/pki/LegacyAlg.h"

namespace sigvale::legacy {

// n bytes into out; n = 0 or a generator failure gives false and no bytes.
bool randomBytes(size_t n, Bytes& out);

}  // namespace sigvale::legacy
