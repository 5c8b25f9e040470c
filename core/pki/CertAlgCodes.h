#pragma once
// Signature-algorithm and public-key-algorithm codes that certificates are reported with.
#include <cstdint>

namespace sigvale::alg {

inline constexpr uint32_t kNone = 0;

// Signature algorithms.
inline constexpr uint32_t kSM3WithSM2 = 0x51;
inline constexpr uint32_t kSHA1WithRSA = 0x62;
inline constexpr uint32_t kSHA256WithRSA = 0x63;

// Public-key algorithms.
inline constexpr uint32_t kRSA1024 = 1;
inline constexpr uint32_t kRSA2048 = 2;
inline constexpr uint32_t kRSA4096 = 3;
inline constexpr uint32_t kRSA = 16;
inline constexpr uint32_t kSM2 = 17;

// Object identifiers the codes are decided on (dotted digits, never the table's names).
inline constexpr const char* kOidSM3WithSM2 = "1.2.156.10197.1.501";
inline constexpr const char* kOidSha1WithRsa = "1.2.840.113549.1.1.5";
inline constexpr const char* kOidRsaEncryption = "1.2.840.113549.1.1.1";
inline constexpr const char* kOidSha256WithRsa = "1.2.840.113549.1.1.11";
inline constexpr const char* kOidEcPublicKey = "1.2.840.10045.2.1";
inline constexpr const char* kOidSM2Curve = "1.2.156.10197.1.301";

}  // namespace sigvale::alg
