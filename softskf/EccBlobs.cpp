/*
 * Converts SM2 ciphertexts and signatures between raw byte strings and the SKF blob structures.
 * fieldValue rejects any 64-byte field whose value needs more than 256 bits, and putRightAligned
 * zero-pads values on the way out.
 */
#include "softskf/EccBlobs.h"

#include <cstring>

#include "softskf/Boundary.h"

namespace softskf {

bool fieldValue(const BYTE field[64], uint8_t value[32]) {
  for (int i = 0; i < 32; ++i)
    if (field[i]) return false;
  std::memcpy(value, field + 32, 32);
  return true;
}

bool cipherFromBlob(const ECCCIPHERBLOB& blob, Bytes& raw) {
  // Bounds the length before resizing. For CipherLen 16, raw is 112 bytes: X at 0, Y at 32, hash
  // at 64, ciphertext at 96.
  if (blob.CipherLen == 0 || blob.CipherLen > kMaxSm2Plain) return false;
  raw.resize(96 + blob.CipherLen);
  if (!fieldValue(blob.XCoordinate, raw.data()) || !fieldValue(blob.YCoordinate, raw.data() + 32)) return false;
  std::memcpy(raw.data() + 64, blob.HASH, 32);
  std::memcpy(raw.data() + 96, blob.Cipher, blob.CipherLen);
  return true;
}

// raw must hold at least 96 bytes; everything after offset 96 becomes Cipher and sets CipherLen.
void cipherToBlob(const Bytes& raw, ECCCIPHERBLOB& blob) {
  putRightAligned(blob.XCoordinate, 64, raw.data(), 32);
  putRightAligned(blob.YCoordinate, 64, raw.data() + 32, 32);
  std::memcpy(blob.HASH, raw.data() + 64, 32);
  blob.CipherLen = static_cast<ULONG>(raw.size() - 96);
  std::memcpy(blob.Cipher, raw.data() + 96, raw.size() - 96);
}

void signatureToBlob(const uint8_t rs[64], ECCSIGNATUREBLOB& blob) {
  putRightAligned(blob.r, sizeof blob.r, rs, 32);
  putRightAligned(blob.s, sizeof blob.s, rs + 32, 32);
}

bool signatureFromBlob(const ECCSIGNATUREBLOB& blob, uint8_t rs[64]) {
  // The && stops at a bad r, so rs may be partly written when the result is false.
  return fieldValue(blob.r, rs) && fieldValue(blob.s, rs + 32);
}

}  // namespace softskf
