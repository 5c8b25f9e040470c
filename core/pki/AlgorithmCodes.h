#pragma once
// One-byte algorithm codes shared by requests and answers of every program.
#include <cstdint>

namespace sigvale::alg {

// Hash codes ("hashAlg").
inline constexpr uint32_t kHashSm3 = 0x21;
inline constexpr uint32_t kHashSm3WithZ = 0x22;  // SM3 over Z and the message (SM2 pre-hash)
inline constexpr uint32_t kHashReservedFirst = 0x23;
inline constexpr uint32_t kHashReservedLast = 0x30;
inline constexpr uint32_t kHashSha1 = 0x31;
inline constexpr uint32_t kHashSha256 = 0x32;
inline constexpr uint32_t kHashMd5 = 0x33;
inline constexpr uint32_t kHashFirst = kHashSm3;
inline constexpr uint32_t kHashLast = kHashMd5;

// Signature algorithm codes.
inline constexpr uint32_t kSigSm3WithSm2 = 0x51;
inline constexpr uint32_t kSigSha1WithRsa = 0x62;
inline constexpr uint32_t kSigSha256WithRsa = 0x63;

// Public-key algorithm codes.
inline constexpr uint32_t kKeyNone = 0;
inline constexpr uint32_t kKeyRsa1024 = 1;
inline constexpr uint32_t kKeyRsa2048 = 2;
inline constexpr uint32_t kKeyRsa4096 = 3;
inline constexpr uint32_t kKeyRsaOther = 16;
inline constexpr uint32_t kKeySm2 = 17;

// Symmetric cipher codes ("symmAlg").
inline constexpr uint32_t kSymmSm4 = 0x41;
inline constexpr uint32_t kSymmSm4Alt = 0x42;  // the same SM4 ECB cipher
inline constexpr uint32_t kSymmDesCbc = 0x43;
inline constexpr uint32_t kSymmDesEde3Cbc = 0x44;
inline constexpr uint32_t kSymmAes128Cbc = 0x45;
inline constexpr uint32_t kSymmRc4 = 0x46;
// Valid codes without a software cipher: 0x47 to 0x49 and 0x81 to 0x8F.
inline constexpr uint32_t kSymmNoCipherFirst = 0x47;
inline constexpr uint32_t kSymmNoCipherLast = 0x49;
inline constexpr uint32_t kSymmHighFirst = 0x81;
inline constexpr uint32_t kSymmHighLast = 0x8F;

}  // namespace sigvale::alg
