/*
 * Converts SM2 values between the message forms and the provider forms described in the header.
 * Ciphertext goes through the sm library's DER parser, and signatures are copied at fixed offsets
 * around a constant DER header.
 */
#include "legacy/pki/Sm2Forms.h"

#include <algorithm>

#include "sm/Sm2.h"
#include "sm/Sm2Der.h"

namespace sigvale::legacy {

namespace {
// This is a SEQUENCE with content length 0x44 = 68 = 2 + 32 + 2 + 32, followed by the INTEGER
// header of r.
constexpr uint8_t kSeqHead[4] = {0x30, 0x44, 0x02, 0x20};
constexpr uint8_t kIntHead[2] = {0x02, 0x20};
constexpr size_t kHalf = sm::kSm2SigLen / 2;
}  // namespace

bool sm2CipherToCsp(const Bytes& der, Bytes& out) {
  out.clear();
  if (der.empty()) return false;
  return sm::sm2CipherDerToRaw(der.data(), der.size(), out);
}

bool sm2SigCspToMessage(const Bytes& rs, Bytes& out) {
  out.clear();
  if (rs.size() != sm::kSm2SigLen) return false;
  out.reserve(kSm2SigMessageLen);
  out.insert(out.end(), kSeqHead, kSeqHead + 4);
  out.insert(out.end(), rs.begin(), rs.begin() + kHalf);
  out.insert(out.end(), kIntHead, kIntHead + 2);
  out.insert(out.end(), rs.begin() + kHalf, rs.end());
  return true;
}

bool sm2SigToRaw(const Bytes& sig, Bytes& rs) {
  rs.clear();
  if (sig.size() == sm::kSm2SigLen) {
    rs = sig;
    return true;
  }
  // Any other length, or a header not at offset 0 or offset 36, is refused. The bytes of r and s
  // themselves are not checked.
  if (sig.size() != kSm2SigMessageLen || !std::equal(kSeqHead, kSeqHead + 4, sig.begin()) ||
      !std::equal(kIntHead, kIntHead + 2, sig.begin() + 4 + kHalf))
    return false;
  rs.assign(sig.begin() + 4, sig.begin() + 4 + kHalf);
  rs.insert(rs.end(), sig.begin() + 6 + kHalf, sig.end());
  return true;
}

}  // namespace sigvale::legacy
