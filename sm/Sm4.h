#pragma once
// SM4 block cipher (GB/T 32907): 128-bit blocks, 128-bit key, 32 rounds.
// Round keys are expanded once per key. On x86-64 with AES-NI every path (key schedule, single
// blocks, bulk) computes the S-box without tables, in constant time; GFNI with AVX-512 takes
// sixteen blocks at a time. Processors without AES-NI use four 8-to-32-bit tables that fold the
// S-box and the linear transform L together (not constant time).
#include <cstddef>
#include <cstdint>

namespace sigvale::sm {

inline constexpr size_t kSm4BlockLen = 16;
inline constexpr size_t kSm4KeyLen = 16;

struct Sm4Key {
  uint32_t rk[32];
};

// Round keys for encryption; decryption uses them in reverse order.
void sm4SetEncryptKey(Sm4Key& key, const uint8_t raw[kSm4KeyLen]);
void sm4SetDecryptKey(Sm4Key& key, const uint8_t raw[kSm4KeyLen]);

// One block with the given schedule (encrypt or decrypt schedule decides the direction).
void sm4Block(const Sm4Key& key, const uint8_t in[kSm4BlockLen], uint8_t out[kSm4BlockLen]);

// nblocks independent blocks (ECB). in and out may be the same buffer.
void sm4Ecb(const Sm4Key& key, const uint8_t* in, uint8_t* out, size_t nblocks);
// The table code alone (what processors without AES-NI run).
void sm4EcbPortable(const Sm4Key& key, const uint8_t* in, uint8_t* out, size_t nblocks);

// CBC over nblocks; iv is updated to the last ciphertext block so calls can be chained.
void sm4CbcEncrypt(const Sm4Key& encKey, uint8_t iv[kSm4BlockLen], const uint8_t* in, uint8_t* out,
                   size_t nblocks);
void sm4CbcDecrypt(const Sm4Key& decKey, uint8_t iv[kSm4BlockLen], const uint8_t* in, uint8_t* out,
                   size_t nblocks);

}  // namespace sigvale::sm
