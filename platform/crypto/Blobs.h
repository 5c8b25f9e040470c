#pragma once
// Key blob layouts of the CryptoAPI stand-in (see CryptoApi.h) and their conversions.
#include <openssl/rsa.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win/WinTypes.h"

namespace sigvale::platform {

struct RsaFree {
  void operator()(RSA* r) const { RSA_free(r); }
};
using RsaPtr = std::unique_ptr<RSA, RsaFree>;

inline constexpr uint32_t kRsaPubMagic = 0x31415352;   // "RSA1"
inline constexpr uint32_t kRsaPrivMagic = 0x32415352;  // "RSA2"
inline constexpr uint32_t kSm2PubMagic = 0x31324D53;   // "SM21"
inline constexpr size_t kBlobHeaderLen = 8;
inline constexpr size_t kSm2PublicBlobLen = 80;
inline constexpr size_t kSm2PrivateBlobLen = 120;
// Offsets of the SM2 private-key blob.
inline constexpr size_t kSm2PrivX = 16, kSm2PrivY = 48, kSm2PrivD = 88;

void putLe32(std::vector<uint8_t>& out, uint32_t v);
uint32_t getLe32(const uint8_t* p);

// Header {type, version 2, 0, alg}.
std::vector<uint8_t> blobHeader(uint8_t type, uint32_t alg);
// Type and algorithm of a blob; false when shorter than a header or of another version.
bool readBlobHeader(const uint8_t* blob, size_t n, uint8_t& type, uint32_t& alg);

std::vector<uint8_t> rsaPublicBlob(uint32_t alg, const RSA* rsa);
std::vector<uint8_t> rsaPrivateBlob(uint32_t alg, const RSA* rsa);
// Null when the blob does not hold a consistent key of that kind.
RsaPtr rsaFromPublicBlob(const uint8_t* blob, size_t n);
RsaPtr rsaFromPrivateBlob(const uint8_t* blob, size_t n);

// SM2 point is X || Y (64 bytes, big-endian); d is 32 bytes big-endian.
std::vector<uint8_t> sm2PublicBlob(uint32_t alg, const uint8_t xy[64]);
std::vector<uint8_t> sm2PrivateBlob(uint32_t alg, const uint8_t xy[64], const uint8_t d[32]);

}  // namespace sigvale::platform
