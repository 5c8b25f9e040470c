#pragma once
// SM2 values in and out of the standard's ECC blobs: 256-bit values sit right-aligned in
// 64-byte fields, whose leading 32 bytes must be zero.
#include "softskf/SkfTypes.h"
#include "softskf/TokenModel.h"

namespace softskf {

// Largest plaintext this token encrypts or decrypts in one SM2 operation.
inline constexpr ULONG kMaxSm2Plain = 1u << 16;

// X1 | Y1 | C3 | C2 (the ciphertext order of the project's SM2) from a cipher blob.
bool cipherFromBlob(const ECCCIPHERBLOB& blob, Bytes& raw);
// Writes X1 | Y1 | C3 | C2 into a caller's blob of at least 164 + C2 bytes.
void cipherToBlob(const Bytes& raw, ECCCIPHERBLOB& blob);

void signatureToBlob(const uint8_t rs[64], ECCSIGNATUREBLOB& blob);
bool signatureFromBlob(const ECCSIGNATUREBLOB& blob, uint8_t rs[64]);

// The 256-bit value of a 64-byte field; false when the leading 32 bytes are not zero.
bool fieldValue(const BYTE field[64], uint8_t value[32]);

}  // namespace softskf
