#pragma once
// Constant-time helpers and the hooks the constant-time checker uses. Built with
// SIGVALE_CT_VALGRIND, ctSecret marks bytes as undefined for Valgrind's memcheck, so that any branch
// or memory index computed from them is reported; ctPublic marks a value derived from secrets as
// safe to branch on (a rejection-sampling verdict, a result that is published anyway). In the
// product both are no-ops.
#include <cstddef>
#include <cstdint>

#ifdef SIGVALE_CT_VALGRIND
#include <valgrind/memcheck.h>
#endif

namespace sigvale::sm {

inline void ctSecret(const void* p, size_t n) {
#ifdef SIGVALE_CT_VALGRIND
  VALGRIND_MAKE_MEM_UNDEFINED(p, n);
#else
  (void)p;
  (void)n;
#endif
}

inline void ctPublic(const void* p, size_t n) {
#ifdef SIGVALE_CT_VALGRIND
  VALGRIND_MAKE_MEM_DEFINED(p, n);
#else
  (void)p;
  (void)n;
#endif
}

// A boolean computed from secrets, declassified for a branch whose outcome is public.
inline bool ctDeclassify(uint64_t mask) {
  ctPublic(&mask, sizeof mask);
  return mask != 0;
}

// All ones when x is zero, else zero; no branch.
inline uint64_t ctIsZeroMask(uint64_t x) { return ((x | (0 - x)) >> 63) - 1; }
inline uint64_t ctEqMask(uint64_t a, uint64_t b) { return ctIsZeroMask(a ^ b); }

}  // namespace sigvale::sm
