#include "sm/Sm2Common.h"

#include <openssl/rand.h>

#include "sm/Sm3.h"

namespace sigvale::sm {

bool sm2RandomScalar(BIGNUM* out, const BIGNUM* limit) {
  do {
    if (BN_priv_rand_range(out, limit) != 1) return false;
  } while (BN_is_zero(out));
  BN_set_flags(out, BN_FLG_CONSTTIME);
  return true;
}

bool sm2KdfXor(const uint8_t x2y2[64], uint8_t* data, size_t len) {
  // x2 || y2 fills exactly one SM3 block: hash it once and reuse the state for every counter.
  Sm3 base;
  base.update(x2y2, 64);
  uint8_t block[kSm3DigestLen];
  uint8_t any = 0;
  uint32_t counter = 1;
  for (size_t off = 0; off < len; off += kSm3DigestLen, ++counter) {
    Sm3 h = base;
    const uint8_t ct[4] = {uint8_t(counter >> 24), uint8_t(counter >> 16), uint8_t(counter >> 8),
                           uint8_t(counter)};
    h.update(ct, 4);
    h.final(block);
    size_t n = len - off < kSm3DigestLen ? len - off : kSm3DigestLen;
    for (size_t i = 0; i < n; ++i) {
      any |= block[i];
      data[off + i] ^= block[i];
    }
  }
  return len == 0 || any != 0;
}

void sm2CipherHash(const uint8_t x2y2[64], const uint8_t* msg, size_t len, uint8_t c3[32]) {
  Sm3 h;
  h.update(x2y2, 32);
  h.update(msg, len);
  h.update(x2y2 + 32, 32);
  h.final(c3);
}

}  // namespace sigvale::sm
