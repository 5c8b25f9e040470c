#include "sm/Sm2Common.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "sm/Sm3.h"
#include "sm/SmCt.h"

namespace sigvale::sm {

bool sm2RandomScalar(U256& k, bool forKey) {
  const MontModulus& n = sm2N();
  U256 limit = n.m;
  limit.w[0] -= forKey ? 1 : 0;  // n - 1 excluded for keys (the low limb of n is far from 0)
  for (;;) {
    uint8_t raw[32];
    if (RAND_priv_bytes(raw, sizeof raw) != 1) return false;
    ctSecret(raw, sizeof raw);
    u256FromBytes(k, raw);
    OPENSSL_cleanse(raw, sizeof raw);
    // Only whether a draw was rejected becomes known, not the value kept.
    if (ctDeclassify(~u256IsZero(k) & u256Less(k, limit))) return true;
  }
}

bool sm2PointBytes(const Sm2Jp& p, uint8_t xy[64]) {
  if (ctDeclassify(sm2IsInfinity(p))) return false;
  Sm2Ap a;
  sm2ToAffine(a, p);
  sm2PointToBytes(xy, a);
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
  return len == 0 || ctDeclassify(any);
}

void sm2CipherHash(const uint8_t x2y2[64], const uint8_t* msg, size_t len, uint8_t c3[32]) {
  Sm3 h;
  h.update(x2y2, 32);
  h.update(msg, len);
  h.update(x2y2 + 32, 32);
  h.final(c3);
}

}  // namespace sigvale::sm
