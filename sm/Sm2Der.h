#pragma once
// DER forms of SM2 values: the signature SEQUENCE { r INTEGER, s INTEGER } and the GM/T 0009
// SM2Cipher SEQUENCE { x INTEGER, y INTEGER, hash OCTET STRING, cipherText OCTET STRING }, and
// their raw counterparts r || s and X || Y || C3 || C2 used with tokens and CSPs.
//
// Decoding is strict about structure (definite lengths, exact element count, nothing trailing)
// and lenient about INTEGER signs: a value whose first byte has the high bit set is read as
// positive, as some producers omit the sign byte.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sigvale::sm {

// r || s (64 bytes) to DER; minimal INTEGERs, one-byte SEQUENCE length.
bool sm2SigRawToDer(const uint8_t* raw, size_t len, std::vector<uint8_t>& der);
// DER to r || s; each INTEGER must fit in 32 bytes.
bool sm2SigDerToRaw(const uint8_t* der, size_t len, std::vector<uint8_t>& raw);

// X || Y || C3 || C2 to DER SM2Cipher.
bool sm2CipherRawToDer(const uint8_t* raw, size_t len, std::vector<uint8_t>& der);
// DER SM2Cipher to X || Y || C3 || C2. x and y must fit in 32 bytes and be a point of the curve;
// the hash must be at least 32 bytes, of which the first 32 are taken.
bool sm2CipherDerToRaw(const uint8_t* der, size_t len, std::vector<uint8_t>& raw);

}  // namespace sigvale::sm
