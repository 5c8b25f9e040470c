#pragma once
// Jacobian coordinates (x = X/Z^2, y = Y/Z^3) for the paths where speed counts more than
// completeness: doubling (exception-free on this prime-order curve, infinity included) and the
// variable-time additions of verification, which branch on their public inputs.
#include "sm/Sm2Point.h"

namespace sigvale::sm {

struct Sm2Jac {  // Z = 0 is the point at infinity
  U256 x, y, z;
};

Sm2Jac sm2JacInfinity();
// dbl-2001-b, a = -3: 3M + 5S. Constant time.
void sm2JacDouble(Sm2Jac& r, const Sm2Jac& p);
// Variable time: r = p + q for every p, q (doubling and infinity by branches).
void sm2JacAddPublic(Sm2Jac& r, const Sm2Jac& p, const Sm2Jac& q);
void sm2JacAddAffinePublic(Sm2Jac& r, const Sm2Jac& p, const Sm2Ap& q);
// Constant time, for p not at infinity and p != ±q (the caller's arithmetic rules these out).
void sm2JacAddAffineDistinct(Sm2Jac& r, const Sm2Jac& p, const Sm2Ap& q);
// The same for two Jacobian points, neither at infinity (add-2007-bl, 11M + 5S).
void sm2JacAddDistinct(Sm2Jac& r, const Sm2Jac& p, const Sm2Jac& q);
// Between Jacobian and homogeneous projective (2M + 1S each way); constant time.
Sm2Jp sm2JacToProjective(const Sm2Jac& p);
Sm2Jac sm2ProjectiveToJac(const Sm2Jp& p);

}  // namespace sigvale::sm
