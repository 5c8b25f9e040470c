#include <cstring>

#include "sm/Sm2.h"
#include "sm/Sm2Common.h"
#include "sm/Sm2Curve.h"
#include "sm/Sm3.h"

namespace sigvale::sm {
namespace {

// ENTL || ID || a || b || xG || yG for a given identifier.
bool absorbPrefix(Sm3& h, const uint8_t* id, size_t idLen, const Sm2Curve& c) {
  if (idLen > 0x1FFF) return false;
  const uint16_t bits = uint16_t(idLen * 8);
  const uint8_t entl[2] = {uint8_t(bits >> 8), uint8_t(bits)};
  h.update(entl, 2);
  h.update(id, idLen);
  h.update(c.zParams, sizeof c.zParams);
  return true;
}

// The prefix for the default identifier is the same for every key: hash it once.
const Sm3* defaultPrefix() {
  static const Sm3* const prefix = []() -> const Sm3* {
    static Sm3 h;
    const Sm2Curve* c = sm2Curve();
    if (c == nullptr || !absorbPrefix(h, kSm2DefaultId, sizeof kSm2DefaultId, *c)) return nullptr;
    return &h;
  }();
  return prefix;
}

}  // namespace

bool Sm2PubKey::load(const uint8_t xy[kSm2PointLen]) {
  point_.reset();
  const Sm2Curve* c = sm2Curve();
  BN_CTX* const ctx = sm2ThreadCtx();
  if (c == nullptr || !ctx) return false;
  EcPointPtr p(EC_POINT_new(c->group));
  if (!p || !sm2PointFromXY(xy, xy + kSm2FieldLen, p.get(), ctx)) return false;
  std::memcpy(xy_, xy, kSm2PointLen);
  point_ = std::move(p);
  return true;
}

bool Sm2PubKey::userValue(const uint8_t* id, size_t idLen, uint8_t z[kSm2DigestLen]) const {
  const Sm2Curve* c = sm2Curve();
  if (!loaded() || c == nullptr) return false;
  Sm3 h;
  if (idLen == sizeof kSm2DefaultId && std::memcmp(id, kSm2DefaultId, idLen) == 0) {
    if (const Sm3* prefix = defaultPrefix()) h = *prefix;
    else return false;
  } else if (!absorbPrefix(h, id, idLen, *c)) {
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
  const Sm2Curve* c = sm2Curve();
  BN_CTX* const ctx = sm2ThreadCtx();
  if (!loaded() || c == nullptr || !ctx) return false;
  BnFrame f(ctx);
  BIGNUM* r = f.get();
  BIGNUM* s = f.get();
  BIGNUM* t = f.get();
  BIGNUM* x1 = f.get();
  BIGNUM* v = f.get();
  EcPointPtr pt(EC_POINT_new(c->group));
  if (v == nullptr || !pt || !BN_bin2bn(sig, 32, r) || !BN_bin2bn(sig + 32, 32, s)) return false;
  // r, s in [1, n-1]
  if (BN_is_zero(r) || BN_cmp(r, c->n) >= 0 || BN_is_zero(s) || BN_cmp(s, c->n) >= 0) return false;
  // t = (r + s) mod n, t != 0
  if (!BN_mod_add(t, r, s, c->n, ctx) || BN_is_zero(t)) return false;
  // (x1, y1) = s·G + t·PA
  if (!EC_POINT_mul(c->group, pt.get(), s, point_.get(), t, ctx) ||
      EC_POINT_is_at_infinity(c->group, pt.get()) ||
      !EC_POINT_get_affine_coordinates(c->group, pt.get(), x1, nullptr, ctx))
    return false;
  // R = (e + x1) mod n, valid when R = r
  if (!BN_bin2bn(e, kSm2DigestLen, v) || !BN_mod_add(v, v, x1, c->n, ctx)) return false;
  return BN_cmp(v, r) == 0;
}

bool Sm2PubKey::verify(const uint8_t* id, size_t idLen, const uint8_t* msg, size_t msgLen,
                       const uint8_t sig[kSm2SigLen]) const {
  uint8_t e[kSm2DigestLen];
  return messageDigest(id, idLen, msg, msgLen, e) && verifyDigest(e, sig);
}

bool Sm2PubKey::encrypt(const uint8_t* msg, size_t len, std::vector<uint8_t>& out) const {
  out.clear();
  const Sm2Curve* c = sm2Curve();
  BN_CTX* const ctx = sm2ThreadCtx();
  if (!loaded() || c == nullptr || !ctx) return false;
  BnFrame f(ctx);
  BIGNUM* k = f.get();
  BnWipe wipeK(k);
  EcPointPtr c1(EC_POINT_new(c->group)), shared(EC_POINT_new(c->group));
  if (k == nullptr || !c1 || !shared) return false;
  std::vector<uint8_t> buf(kSm2CipherOverhead + len);
  uint8_t x2y2[kSm2PointLen];
  for (;;) {
    // C1 = k·G, (x2, y2) = k·PA
    if (!sm2RandomScalar(k, c->n) || !EC_POINT_mul(c->group, c1.get(), k, nullptr, nullptr, ctx) ||
        !EC_POINT_mul(c->group, shared.get(), nullptr, point_.get(), k, ctx) ||
        !sm2PointToXY(c1.get(), buf.data(), ctx) || !sm2PointToXY(shared.get(), x2y2, ctx))
      return false;
    // C2 = M xor t; an all-zero t means drawing k again.
    if (len != 0) std::memcpy(buf.data() + kSm2CipherOverhead, msg, len);
    if (sm2KdfXor(x2y2, buf.data() + kSm2CipherOverhead, len)) break;
  }
  sm2CipherHash(x2y2, msg, len, buf.data() + kSm2PointLen);
  OPENSSL_cleanse(x2y2, sizeof x2y2);
  out = std::move(buf);
  return true;
}

}  // namespace sigvale::sm
