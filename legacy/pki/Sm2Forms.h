#pragma once
// Conversions between the SM2 forms used in PKCS#7 messages and the forms the CSPs take.
//   Ciphertext, message form: DER SM2Cipher SEQUENCE { INTEGER x1, INTEGER y1, OCTET STRING C3,
//     OCTET STRING C2 }; provider form: x1 (32) || y1 (32) || C3 (32) || C2, no leading 0x04.
//   Signature, message form: exactly 70 bytes 30 44 02 20 r 02 20 s, r and s placed as they are
//     (no sign byte, no trimming: the fixed layout is what the legacy peers read and write);
//     provider form: r || s (64 bytes).
#include "legacy/pki/LegacyAlg.h"

namespace sigvale::legacy {

inline constexpr size_t kSm2SigMessageLen = 70;

// Strict parse of the DER SM2Cipher (two INTEGERs, two OCTET STRINGs, nothing after them);
// coordinates lose their leading zero bytes and sit right-aligned in their 32-byte fields.
bool sm2CipherToCsp(const Bytes& der, Bytes& out);
// r || s to the 70-byte message form.
bool sm2SigCspToMessage(const Bytes& rs, Bytes& out);
// 64-byte r || s as it is, or the 70-byte message form read at its fixed offsets (r at 4, s at 38).
bool sm2SigToRaw(const Bytes& sig, Bytes& rs);

}  // namespace sigvale::legacy
