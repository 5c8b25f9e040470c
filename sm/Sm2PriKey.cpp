#include <openssl/crypto.h>

#include <cstring>

#include "sm/Sm2.h"
#include "sm/Sm2Common.h"
#include "sm/SmCt.h"

namespace sigvale::sm {

Sm2PriKey::~Sm2PriKey() { clear(); }

void Sm2PriKey::clear() {
  OPENSSL_cleanse(&d_, sizeof d_);
  OPENSSL_cleanse(&dMont_, sizeof dMont_);
  OPENSSL_cleanse(&dPlusOneInv_, sizeof dPlusOneInv_);
  loaded_ = false;
  pub_ = Sm2PubKey();
}

bool Sm2PriKey::setPrivate(const U256& d, const uint8_t* knownXY) {
  const MontModulus& n = sm2N();
  if (knownXY != nullptr) {
    if (!pub_.load(knownXY)) return false;
  } else {
    // PA = d·G
    Sm2Jp p;
    uint8_t xy[kSm2PointLen];
    sm2MulBase(p, d);
    if (!sm2PointBytes(p, xy)) return false;
    ctPublic(xy, sizeof xy);
    if (!pub_.load(xy)) return false;
  }
  d_ = d;
  toMont(dMont_, d, n);
  // (1 + d)^-1 mod n by Fermat (n is prime), in constant time.
  U256 t;
  modAdd(t, dMont_, n.one, n);
  montInv(dPlusOneInv_, t, n);
  loaded_ = true;
  return true;
}

bool Sm2PriKey::generate() {
  clear();
  U256 d;
  const bool ok = sm2RandomScalar(d, true) && setPrivate(d, nullptr);
  OPENSSL_cleanse(&d, sizeof d);
  return ok;
}

bool Sm2PriKey::load(const uint8_t raw[kSm2PriLen]) { return load(raw, nullptr); }

bool Sm2PriKey::load(const uint8_t raw[kSm2PriLen], const uint8_t xy[kSm2PointLen]) {
  clear();
  U256 d, limit = sm2N().m;
  limit.w[0] -= 1;
  u256FromBytes(d, raw);
  // d in [1, n-2]; only the verdict is public
  bool ok = ctDeclassify(~u256IsZero(d) & u256Less(d, limit)) && setPrivate(d, xy);
  OPENSSL_cleanse(&d, sizeof d);
  return ok;
}

bool Sm2PriKey::exportPrivate(uint8_t raw[kSm2PriLen]) const {
  if (!loaded()) return false;
  u256ToBytes(raw, d_);
  return true;
}

bool Sm2PriKey::signDigest(const uint8_t e[kSm2DigestLen], uint8_t sig[kSm2SigLen]) const {
  if (!loaded()) return false;
  const MontModulus& n = sm2N();
  const MontModulus& p = sm2P();
  U256 ebn, k, x1, r, s, t, kr;
  u256FromBytes(ebn, e);
  reduceOnce(ebn, ebn, n);
  for (;;) {
    // (x1, y1) = k·G
    Sm2Jp kg;
    Sm2Ap a;
    if (!sm2RandomScalar(k, false)) return false;
    sm2MulBase(kg, k);
    sm2ToAffine(a, kg);  // k in [1, n-1]: never the point at infinity
    fromMont(x1, a.x, p);
    reduceOnce(x1, x1, n);
    // r = (e + x1) mod n; draw again when r = 0 or r + k = n
    modAdd(r, ebn, x1, n);
    modAdd(t, r, k, n);
    if (ctDeclassify(u256IsZero(r) | u256IsZero(t))) continue;
    // s = ((1 + d)^-1 · (k - r·d)) mod n; draw again when s = 0
    toMont(kr, r, n);
    montMul(t, kr, dMont_, n);
    toMont(kr, k, n);
    modSub(t, kr, t, n);
    montMul(s, t, dPlusOneInv_, n);
    fromMont(s, s, n);
    if (!ctDeclassify(u256IsZero(s))) break;
  }
  OPENSSL_cleanse(&k, sizeof k);
  OPENSSL_cleanse(&kr, sizeof kr);
  OPENSSL_cleanse(&t, sizeof t);
  u256ToBytes(sig, r);
  u256ToBytes(sig + 32, s);
  ctPublic(sig, kSm2SigLen);
  return true;
}

bool Sm2PriKey::sign(const uint8_t* id, size_t idLen, const uint8_t* msg, size_t msgLen,
                     uint8_t sig[kSm2SigLen]) const {
  uint8_t e[kSm2DigestLen];
  return loaded() && pub_.messageDigest(id, idLen, msg, msgLen, e) && signDigest(e, sig);
}

bool Sm2PriKey::decrypt(const uint8_t* in, size_t len, std::vector<uint8_t>& out) const {
  out.clear();
  if (!loaded() || in == nullptr || len < kSm2CipherOverhead) return false;
  // C1 must be a point of the curve; (x2, y2) = d·C1
  Sm2Ap c1;
  Sm2Jp shared;
  uint8_t x2y2[kSm2PointLen];
  if (!sm2PointFromBytes(c1, in)) return false;
  sm2MulPoint(shared, c1, d_);
  if (!sm2PointBytes(shared, x2y2)) return false;
  const size_t msgLen = len - kSm2CipherOverhead;
  std::vector<uint8_t> msg(in + kSm2CipherOverhead, in + len);
  // M = C2 xor t; u = SM3(x2 || M || y2) must equal C3
  uint8_t u[kSm2DigestLen];
  const bool streamOk = sm2KdfXor(x2y2, msg.data(), msgLen);
  sm2CipherHash(x2y2, msg.data(), msgLen, u);
  const uint64_t match = ctIsZeroMask(uint64_t(CRYPTO_memcmp(u, in + kSm2PointLen, kSm2DigestLen)));
  OPENSSL_cleanse(x2y2, sizeof x2y2);
  if (!streamOk || !ctDeclassify(match)) {
    OPENSSL_cleanse(msg.data(), msg.size());
    return false;
  }
  out = std::move(msg);
  return true;
}

}  // namespace sigvale::sm
