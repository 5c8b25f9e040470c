#pragma once
// The hash algorithm a precomputed digest is signed under, told by its length: 16 MD5, 20 SHA-1,
// 32 SM3 for an SM2 key and SHA-256 otherwise. 0 for any other length.
#include <cstddef>

#include "platform/crypto/CryptoApi.h"

namespace sigvale::platform {

inline ALG_ID hashAlgForDigest(size_t digestLen, bool sm2Key) {
  switch (digestLen) {
    case 16:
      return CALG_MD5;
    case 20:
      return CALG_SHA1;
    case 32:
      return sm2Key ? CALG_SM3 : CALG_SHA_256;
    default:
      return 0;
  }
}

}  // namespace sigvale::platform
