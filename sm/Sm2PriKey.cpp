#include <openssl/crypto.h>

#include <cstring>

#include "sm/Sm2.h"
#include "sm/Sm2Common.h"
#include "sm/Sm2Curve.h"

namespace sigvale::sm {

bool Sm2PriKey::setPrivate(BnPtr d, const uint8_t* knownXY, BN_CTX* ctx) {
  d_.reset();
  dPlusOneInv_.reset();
  pub_ = Sm2PubKey();
  const Sm2Curve* c = sm2Curve();
  if (c == nullptr) return false;
  BN_set_flags(d.get(), BN_FLG_CONSTTIME);
  if (knownXY != nullptr) {
    if (!pub_.load(knownXY)) return false;
  } else {
    // PA = d·G
    EcPointPtr p(EC_POINT_new(c->group));
    uint8_t xy[kSm2PointLen];
    if (!p || !EC_POINT_mul(c->group, p.get(), d.get(), nullptr, nullptr, ctx) ||
        !sm2PointToXY(p.get(), xy, ctx) || !pub_.load(xy))
      return false;
  }
  // (1 + d)^-1 mod n by Fermat (n is prime), in constant time.
  BnPtr inv(BN_new()), e(BN_dup(c->n));
  if (!inv || !e || !BN_copy(inv.get(), d.get()) || !BN_add_word(inv.get(), 1) ||
      !BN_sub_word(e.get(), 2))
    return false;
  BN_set_flags(inv.get(), BN_FLG_CONSTTIME);
  if (!BN_mod_exp_mont_consttime(inv.get(), inv.get(), e.get(), c->n, ctx, nullptr)) return false;
  d_ = std::move(d);
  dPlusOneInv_ = std::move(inv);
  return true;
}

bool Sm2PriKey::generate() {
  const Sm2Curve* c = sm2Curve();
  BN_CTX* const ctx = sm2ThreadCtx();
  BnPtr d(BN_secure_new()), limit(c ? BN_dup(c->n) : nullptr);
  // d in [1, n-2]
  if (c == nullptr || !ctx || !d || !limit || !BN_sub_word(limit.get(), 1) ||
      !sm2RandomScalar(d.get(), limit.get()))
    return false;
  return setPrivate(std::move(d), nullptr, ctx);
}

bool Sm2PriKey::readScalar(const uint8_t raw[kSm2PriLen], BnPtr& d) {
  d_.reset();
  dPlusOneInv_.reset();
  pub_ = Sm2PubKey();
  const Sm2Curve* c = sm2Curve();
  BnPtr limit(c ? BN_dup(c->n) : nullptr);
  d.reset(BN_secure_new());
  if (c == nullptr || !d || !limit || !BN_bin2bn(raw, kSm2PriLen, d.get()) || !BN_sub_word(limit.get(), 1))
    return false;
  return !BN_is_zero(d.get()) && BN_cmp(d.get(), limit.get()) < 0;
}

bool Sm2PriKey::load(const uint8_t raw[kSm2PriLen]) {
  BnPtr d;
  BN_CTX* const ctx = sm2ThreadCtx();
  return ctx != nullptr && readScalar(raw, d) && setPrivate(std::move(d), nullptr, ctx);
}

bool Sm2PriKey::load(const uint8_t raw[kSm2PriLen], const uint8_t xy[kSm2PointLen]) {
  BnPtr d;
  BN_CTX* const ctx = sm2ThreadCtx();
  return ctx != nullptr && xy != nullptr && readScalar(raw, d) && setPrivate(std::move(d), xy, ctx);
}

bool Sm2PriKey::exportPrivate(uint8_t raw[kSm2PriLen]) const {
  return loaded() && BN_bn2binpad(d_.get(), raw, kSm2PriLen) == int(kSm2PriLen);
}

bool Sm2PriKey::signDigest(const uint8_t e[kSm2DigestLen], uint8_t sig[kSm2SigLen]) const {
  const Sm2Curve* c = sm2Curve();
  BN_CTX* const ctx = sm2ThreadCtx();
  if (!loaded() || c == nullptr || !ctx) return false;
  BnFrame f(ctx);
  BIGNUM* k = f.get();
  BIGNUM* x1 = f.get();
  BIGNUM* r = f.get();
  BIGNUM* s = f.get();
  BIGNUM* tmp = f.get();
  BIGNUM* ebn = f.get();
  BnWipe wipeK(k), wipeTmp(tmp);
  EcPointPtr kg(EC_POINT_new(c->group));
  if (ebn == nullptr || !kg || !BN_bin2bn(e, kSm2DigestLen, ebn)) return false;
  for (;;) {
    // (x1, y1) = k·G
    if (!sm2RandomScalar(k, c->n) || !EC_POINT_mul(c->group, kg.get(), k, nullptr, nullptr, ctx) ||
        !EC_POINT_get_affine_coordinates(c->group, kg.get(), x1, nullptr, ctx))
      return false;
    // r = (e + x1) mod n; draw again when r = 0 or r + k = n
    if (!BN_mod_add(r, ebn, x1, c->n, ctx)) return false;
    if (BN_is_zero(r)) continue;
    if (!BN_add(tmp, r, k)) return false;
    if (BN_cmp(tmp, c->n) == 0) continue;
    // s = ((1 + d)^-1 · (k - r·d)) mod n; draw again when s = 0
    if (!BN_mod_mul(tmp, r, d_.get(), c->n, ctx) || !BN_mod_sub(tmp, k, tmp, c->n, ctx) ||
        !BN_mod_mul(s, dPlusOneInv_.get(), tmp, c->n, ctx))
      return false;
    if (!BN_is_zero(s)) break;
  }
  return BN_bn2binpad(r, sig, 32) == 32 && BN_bn2binpad(s, sig + 32, 32) == 32;
}

bool Sm2PriKey::sign(const uint8_t* id, size_t idLen, const uint8_t* msg, size_t msgLen,
                     uint8_t sig[kSm2SigLen]) const {
  uint8_t e[kSm2DigestLen];
  return loaded() && pub_.messageDigest(id, idLen, msg, msgLen, e) && signDigest(e, sig);
}

bool Sm2PriKey::decrypt(const uint8_t* in, size_t len, std::vector<uint8_t>& out) const {
  out.clear();
  const Sm2Curve* c = sm2Curve();
  BN_CTX* const ctx = sm2ThreadCtx();
  if (!loaded() || c == nullptr || !ctx || in == nullptr || len < kSm2CipherOverhead) return false;
  // C1 must be a point of the curve; (x2, y2) = d·C1
  EcPointPtr c1(EC_POINT_new(c->group)), shared(EC_POINT_new(c->group));
  uint8_t x2y2[kSm2PointLen];
  if (!c1 || !shared || !sm2PointFromXY(in, in + kSm2FieldLen, c1.get(), ctx) ||
      !EC_POINT_mul(c->group, shared.get(), nullptr, c1.get(), d_.get(), ctx) ||
      !sm2PointToXY(shared.get(), x2y2, ctx))
    return false;
  const size_t msgLen = len - kSm2CipherOverhead;
  std::vector<uint8_t> msg(in + kSm2CipherOverhead, in + len);
  // M = C2 xor t; u = SM3(x2 || M || y2) must equal C3
  uint8_t u[kSm2DigestLen];
  bool ok = sm2KdfXor(x2y2, msg.data(), msgLen);
  sm2CipherHash(x2y2, msg.data(), msgLen, u);
  ok = ok && CRYPTO_memcmp(u, in + kSm2PointLen, kSm2DigestLen) == 0;
  OPENSSL_cleanse(x2y2, sizeof x2y2);
  if (!ok) {
    OPENSSL_cleanse(msg.data(), msg.size());
    return false;
  }
  out = std::move(msg);
  return true;
}

}  // namespace sigvale::sm
