#pragma once
// Raw and DER forms of SM2 signatures and ciphertexts for the library's byte buffers.
// Raw signature: r || s (64 bytes); raw ciphertext: X || Y || C3 || C2.
#include "core/gateway/BinData.h"

namespace sigvale {

bool sm2SigRawToDer(const BinData& raw, BinData& der);
bool sm2SigDerToRaw(const BinData& der, BinData& raw);
bool sm2CipherRawToDer(const BinData& raw, BinData& der);
// C1 must be a point of the curve and C3 at least 32 bytes (the first 32 are taken).
bool sm2CipherDerToRaw(const BinData& der, BinData& raw);

}  // namespace sigvale
