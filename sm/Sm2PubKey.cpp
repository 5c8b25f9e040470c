#include <openssl/crypto.h>

#include <cstring>

#include "sm/Sm2.h"
#include "sm/Sm2Common.h"
#include "sm/Sm2Curve.h"
#include "sm/Sm3.h"
#include "sm/SmCt.h"

namespace sigvale::sm {
namespace {

// ENTL || ID || a || b || xG || yG for a given identifier.
bool absorbPrefix(Sm3& h, const uint8_t* id, size_t idLen, const uint8_t (&zParams)[4 * kSm2FieldLen]) {
  if (idLen > 0x1FFF) return false;
  const uint16_t bits = uint16_t(idLen * 8);
  const uint8_t entl[2] = {uint8_t(bits >> 8), uint8_t(bits)};
  h.update(entl, 2);
  h.update(id, idLen);
  h.update(zParams, sizeof zParams);
  return true;
}

// The prefix for the default identifier is the same for every key: hash it once.
const Sm3* defaultPrefix() {
  static const Sm3* const prefix = []() -> const Sm3* {
    static Sm3 h;
    if (!absorbPrefix(h, kSm2DefaultId, sizeof kSm2DefaultId, kSm2ZParams)) return nullptr;
    return &h;
  }();
  return prefix;
}

}  // namespace

bool Sm2PubKey::load(const uint8_t xy[kSm2PointLen]) {
  loaded_ = sm2PointFromBytes(point_, xy);
  if (loaded_) std::memcpy(xy_, xy, kSm2PointLen);
  return loaded_;
}

bool Sm2PubKey::userValue(const uint8_t* id, size_t idLen, uint8_t z[kSm2DigestLen]) const {
  if (!loaded()) return false;
  Sm3 h;
  if (idLen == sizeof kSm2DefaultId && std::memcmp(id, kSm2DefaultId, idLen) == 0) {
    if (const Sm3* prefix = defaultPrefix()) h = *prefix;
    else return false;
  } else if (!absorbPrefix(h, id, idLen, kSm2ZParams)) {
    return false;
  }
  h.update(xy_, kSm2PointLen);
  h.final(z);
  return true;
}

bool Sm2PubKey::defaultUserValue(uint8_t z[kSm2DigestLen]) const {
  return userValue(kSm2DefaultId, sizeof kSm2DefaultId, z);
}

bool Sm2PubKey::messageDigest(const uint8_t* id, size_t idLen, const uint8_t* msg, size_t msgLen,
                              uint8_t e[kSm2DigestLen]) const {
  uint8_t z[kSm2DigestLen];
  if (!userValue(id, idLen, z)) return false;
  Sm3 h;
  h.update(z, sizeof z);
  h.update(msg, msgLen);
  h.final(e);
  return true;
}

bool Sm2PubKey::verifyDigest(const uint8_t e[kSm2DigestLen], const uint8_t sig[kSm2SigLen]) const {
  if (!loaded()) return false;
  const MontModulus& n = sm2N();
  U256 r, s, t, v;
  u256FromBytes(r, sig);
  u256FromBytes(s, sig + 32);
  // r, s in [1, n-1]
  if (u256IsZero(r) || !u256Less(r, n.m) || u256IsZero(s) || !u256Less(s, n.m)) return false;
  // t = (r + s) mod n, t != 0
  modAdd(t, r, s, n);
  if (u256IsZero(t)) return false;
  // R = (e + x1) mod n must equal r, i.e. x1 mod n = (r - e) mod n, with (x1, y1) = s·G + t·PA;
  // every input is public, so the fast variable-time form serves
  u256FromBytes(v, e);
  reduceOnce(v, v, n);
  modSub(v, r, v, n);
  return sm2MulBaseAddPublicXModN(s, point_, t, v);
}

bool Sm2PubKey::verify(const uint8_t* id, size_t idLen, const uint8_t* msg, size_t msgLen,
                       const uint8_t sig[kSm2SigLen]) const {
  uint8_t e[kSm2DigestLen];
  return messageDigest(id, idLen, msg, msgLen, e) && verifyDigest(e, sig);
}

bool Sm2PubKey::encrypt(const uint8_t* msg, size_t len, std::vector<uint8_t>& out) const {
  out.clear();
  if (!loaded()) return false;
  std::vector<uint8_t> buf(kSm2CipherOverhead + len);
  uint8_t x2y2[kSm2PointLen];
  U256 k;
  for (;;) {
    // C1 = k·G, (x2, y2) = k·PA
    Sm2Jp c1, shared;
    if (!sm2RandomScalar(k, false)) return false;
    sm2MulBase(c1, k);
    sm2MulPoint(shared, point_, k);
    if (!sm2PointBytes(c1, buf.data()) || !sm2PointBytes(shared, x2y2)) return false;
    // C2 = M xor t; an all-zero t means drawing k again.
    if (len != 0) std::memcpy(buf.data() + kSm2CipherOverhead, msg, len);
    if (sm2KdfXor(x2y2, buf.data() + kSm2CipherOverhead, len)) break;
  }
  sm2CipherHash(x2y2, msg, len, buf.data() + kSm2PointLen);
  OPENSSL_cleanse(x2y2, sizeof x2y2);
  OPENSSL_cleanse(&k, sizeof k);
  ctPublic(buf.data(), kSm2CipherOverhead);
  out = std::move(buf);
  return true;
}

}  // namespace sigvale::sm
