#include "sm/Sm2Jacobian.h"

namespace sigvale::sm {
namespace {

constexpr const MontModulus& kP = kSm2PMod;

inline void mul(U256& r, const U256& a, const U256& b) { fpMul(r, a, b); }
inline void sqr(U256& r, const U256& a) { fpSqr(r, a); }
inline void add(U256& r, const U256& a, const U256& b) { fpAdd(r, a, b); }
inline void sub(U256& r, const U256& a, const U256& b) { fpSub(r, a, b); }

// add-2007-bl from U1, S1 (of p) and U2, S2 (of q); leaves H in r.z for the caller to scale.
// False when the x coordinates agree (p = ±q), which the caller resolves.
bool addCore(Sm2Jac& r, const U256& u1, const U256& s1, const U256& u2, const U256& s2) {
  U256 h, rr;
  sub(h, u2, u1);
  sub(rr, s2, s1);
  U256 i, j, v, t;
  add(i, h, h);
  sqr(i, i);      // I = (2H)^2
  mul(j, h, i);   // J = H·I
  add(rr, rr, rr);  // r = 2(S2 - S1)
  mul(v, u1, i);  // V = U1·I
  sqr(r.x, rr);
  sub(r.x, r.x, j);
  sub(r.x, r.x, v);
  sub(r.x, r.x, v);  // X3 = r^2 - J - 2V
  sub(t, v, r.x);
  mul(t, rr, t);
  mul(r.y, s1, j);
  add(r.y, r.y, r.y);
  sub(r.y, t, r.y);  // Y3 = r(V - X3) - 2·S1·J
  r.z = h;           // the caller multiplies in the Z factors
  return u256IsZero(h) == 0;
}

}  // namespace

Sm2Jac sm2JacInfinity() { return Sm2Jac{kP.one, kP.one, U256{}}; }

void sm2JacDouble(Sm2Jac& r, const Sm2Jac& p) {
  U256 delta, gamma, beta, alpha, t, u;
  sqr(delta, p.z);
  sqr(gamma, p.y);
  mul(beta, p.x, gamma);
  // alpha = 3(X - delta)(X + delta)
  sub(t, p.x, delta);
  add(u, p.x, delta);
  mul(alpha, t, u);
  add(t, alpha, alpha);
  add(alpha, t, alpha);
  // Z3 = (Y + Z)^2 - gamma - delta
  add(t, p.y, p.z);
  sqr(t, t);
  sub(t, t, gamma);
  sub(r.z, t, delta);
  // X3 = alpha^2 - 8 beta
  add(beta, beta, beta);
  add(beta, beta, beta);  // 4 beta
  sqr(t, alpha);
  sub(t, t, beta);
  sub(r.x, t, beta);
  // Y3 = alpha(4 beta - X3) - 8 gamma^2
  sub(t, beta, r.x);
  mul(t, alpha, t);
  sqr(gamma, gamma);
  add(gamma, gamma, gamma);
  add(gamma, gamma, gamma);
  add(gamma, gamma, gamma);
  sub(r.y, t, gamma);
}

namespace {

// add-2007-bl for two Jacobian points; false when p = ±q (then `same` says whether they are equal
// and r is meaningless).
bool addJacobian(Sm2Jac& r, const Sm2Jac& p, const Sm2Jac& q, uint64_t& same) {
  U256 z1z1, z2z2, u1, u2, s1, s2;
  sqr(z1z1, p.z);
  sqr(z2z2, q.z);
  mul(u1, p.x, z2z2);
  mul(u2, q.x, z1z1);
  mul(s1, p.y, q.z);
  mul(s1, s1, z2z2);
  mul(s2, q.y, p.z);
  mul(s2, s2, z1z1);
  Sm2Jac out;
  const bool distinct = addCore(out, u1, s1, u2, s2);
  same = u256Eq(s1, s2);
  // Z3 = ((Z1 + Z2)^2 - Z1Z1 - Z2Z2)·H
  U256 t;
  add(t, p.z, q.z);
  sqr(t, t);
  sub(t, t, z1z1);
  sub(t, t, z2z2);
  mul(out.z, t, out.z);
  r = out;
  return distinct;
}

}  // namespace

void sm2JacAddPublic(Sm2Jac& r, const Sm2Jac& p, const Sm2Jac& q) {
  if (u256IsZero(p.z)) {
    r = q;
    return;
  }
  if (u256IsZero(q.z)) {
    r = p;
    return;
  }
  uint64_t same;
  Sm2Jac out;
  if (addJacobian(out, p, q, same)) {
    r = out;
  } else if (same) {
    sm2JacDouble(r, p);
  } else {
    r = sm2JacInfinity();
  }
}

void sm2JacAddDistinct(Sm2Jac& r, const Sm2Jac& p, const Sm2Jac& q) {
  uint64_t same;
  addJacobian(r, p, q, same);
}

void sm2JacAddAffinePublic(Sm2Jac& r, const Sm2Jac& p, const Sm2Ap& q) {
  if (u256IsZero(p.z)) {
    r = Sm2Jac{q.x, q.y, kP.one};
    return;
  }
  U256 z1z1, u2, s2;
  sqr(z1z1, p.z);
  mul(u2, q.x, z1z1);
  mul(s2, q.y, p.z);
  mul(s2, s2, z1z1);
  Sm2Jac out;
  if (!addCore(out, p.x, p.y, u2, s2)) {
    if (u256Eq(p.y, s2)) sm2JacDouble(r, p);
    else r = sm2JacInfinity();
    return;
  }
  // Z3 = 2·Z1·H (the I = (2H)^2 scaling of add-2007-bl)
  mul(out.z, p.z, out.z);
  add(out.z, out.z, out.z);
  r = out;
}

void sm2JacAddAffineDistinct(Sm2Jac& r, const Sm2Jac& p, const Sm2Ap& q) {
  U256 z1z1, u2, s2;
  sqr(z1z1, p.z);
  mul(u2, q.x, z1z1);
  mul(s2, q.y, p.z);
  mul(s2, s2, z1z1);
  Sm2Jac out;
  addCore(out, p.x, p.y, u2, s2);
  mul(out.z, p.z, out.z);
  add(out.z, out.z, out.z);
  r = out;
}

Sm2Jp sm2JacToProjective(const Sm2Jac& p) {
  // (X·Z, Y, Z^3)
  Sm2Jp r;
  U256 z2;
  sqr(z2, p.z);
  mul(r.z, z2, p.z);
  mul(r.x, p.x, p.z);
  r.y = p.y;
  return r;
}

Sm2Jac sm2ProjectiveToJac(const Sm2Jp& p) {
  // (X·Z, Y·Z^2, Z); infinity becomes (1, 1, 0), as (0, 0, 0) is no point in either form
  Sm2Jac r;
  U256 z2;
  sqr(z2, p.z);
  mul(r.x, p.x, p.z);
  mul(r.y, p.y, z2);
  r.z = p.z;
  const uint64_t inf = u256IsZero(p.z);
  u256Select(r.x, kP.one, inf);
  u256Select(r.y, kP.one, inf);
  return r;
}

}  // namespace sigvale::sm
