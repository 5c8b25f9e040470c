#pragma once
// Numeric algorithm codes of the legacy server's requests and answers, and its byte buffer type.
// The values are the system's codes; the legacy server keeps its own names for them so that its
// handlers do not depend on the core library's headers.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sigvale::legacy {

using Bytes = std::vector<uint8_t>;

namespace code {
// Public-key algorithms ("pubKeyAlg") and key families.
inline constexpr uint32_t kRsa1024 = 1;
inline constexpr uint32_t kRsa2048 = 2;
inline constexpr uint32_t kRsa4096 = 3;
inline constexpr uint32_t kRsa = 16;  // any other RSA size; the RSA family
inline constexpr uint32_t kSm2 = 17;  // the SM2 family
// Hash codes.
inline constexpr uint32_t kSm3 = 33;
inline constexpr uint32_t kSm3WithZ = 34;  // SM3 over Z and the message (SM2 signatures only)
inline constexpr uint32_t kSha1 = 49;
inline constexpr uint32_t kSha256 = 50;
inline constexpr uint32_t kMd5 = 51;
// Symmetric codes.
inline constexpr uint32_t kSm4 = 65;
inline constexpr uint32_t kSm4Alt = 66;
inline constexpr uint32_t kDesCbc = 67;
inline constexpr uint32_t kDesEde3Cbc = 68;
inline constexpr uint32_t kAes128Cbc = 69;
inline constexpr uint32_t kRc4 = 70;
// Certificate signature algorithms ("signAlg").
inline constexpr uint32_t kSigSm2 = 81;
inline constexpr uint32_t kSigRsa = 98;
}  // namespace code

}  // namespace sigvale::legacy
