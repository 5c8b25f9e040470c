#pragma once
// SM2 (GB/T 32918 / GM/T 0003) on the recommended curve: the user value Z, signatures over SM3 and
// public-key encryption. Keys are bytes at this boundary: a public key is X || Y (32 + 32 bytes,
// big-endian, no 0x04 prefix), a private key is d (32 bytes), a signature r || s (32 + 32 bytes),
// a ciphertext X1 || Y1 || C3 || C2 (the C1C3C2 order of GM/T 0003 with C1 written without 0x04).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sm/Sm2Field.h"
#include "sm/Sm2Point.h"

namespace sigvale::sm {

inline constexpr size_t kSm2PointLen = 64;
inline constexpr size_t kSm2PriLen = 32;
inline constexpr size_t kSm2SigLen = 64;
inline constexpr size_t kSm2DigestLen = 32;
// X1 || Y1 || C3 in front of C2.
inline constexpr size_t kSm2CipherOverhead = 96;

// Default user identifier of GM/T 0009: "1234567812345678" (ENTL 128).
inline constexpr uint8_t kSm2DefaultId[16] = {'1', '2', '3', '4', '5', '6', '7', '8',
                                              '1', '2', '3', '4', '5', '6', '7', '8'};

class Sm2PubKey final {
 public:
  Sm2PubKey() = default;
  // False when the coordinates are not a point of the curve; the key is then empty.
  bool load(const uint8_t xy[kSm2PointLen]);
  bool loaded() const { return loaded_; }
  const uint8_t* xy() const { return xy_; }

  // Z = SM3(ENTL || ID || a || b || xG || yG || xA || yA). False for an empty key or an
  // identifier longer than 8191 bytes (ENTL is 16 bits of bit length).
  bool userValue(const uint8_t* id, size_t idLen, uint8_t z[kSm2DigestLen]) const;
  bool defaultUserValue(uint8_t z[kSm2DigestLen]) const;
  // e = SM3(Z || message), the value that is signed.
  bool messageDigest(const uint8_t* id, size_t idLen, const uint8_t* msg, size_t msgLen,
                     uint8_t e[kSm2DigestLen]) const;

  // GM/T 0003 verification of r || s over the digest e. r and s must lie in [1, n-1].
  bool verifyDigest(const uint8_t e[kSm2DigestLen], const uint8_t sig[kSm2SigLen]) const;
  bool verify(const uint8_t* id, size_t idLen, const uint8_t* msg, size_t msgLen,
              const uint8_t sig[kSm2SigLen]) const;

  // Encrypts to this key; out receives X1 || Y1 || C3 || C2.
  bool encrypt(const uint8_t* msg, size_t len, std::vector<uint8_t>& out) const;

  // The point in the arithmetic's own form (valid when loaded).
  const Sm2Ap& point() const { return point_; }

 private:
  Sm2Ap point_{};
  bool loaded_ = false;
  uint8_t xy_[kSm2PointLen] = {};
};

class Sm2PriKey final {
 public:
  Sm2PriKey() = default;
  Sm2PriKey(const Sm2PriKey&) = default;
  Sm2PriKey& operator=(const Sm2PriKey&) = default;
  ~Sm2PriKey();
  // A fresh key pair from the OpenSSL generator.
  bool generate();
  // d must lie in [1, n-2]; the public point is derived from it.
  bool load(const uint8_t d[kSm2PriLen]);
  // d with its public point as kept beside it (spares the d·G multiply); xy must be a point of
  // the curve. The caller vouches that xy belongs to d (e.g. both came out of one sealed record).
  bool load(const uint8_t d[kSm2PriLen], const uint8_t xy[kSm2PointLen]);
  bool loaded() const { return loaded_; }
  const Sm2PubKey& pub() const { return pub_; }
  bool exportPrivate(uint8_t d[kSm2PriLen]) const;

  bool signDigest(const uint8_t e[kSm2DigestLen], uint8_t sig[kSm2SigLen]) const;
  // Z (with the given identifier) and SM3 first, then the signature.
  bool sign(const uint8_t* id, size_t idLen, const uint8_t* msg, size_t msgLen,
            uint8_t sig[kSm2SigLen]) const;
  // in is X1 || Y1 || C3 || C2; fails when C1 is off the curve or C3 does not match.
  bool decrypt(const uint8_t* in, size_t len, std::vector<uint8_t>& out) const;

 private:
  // d (plain, below n - 1 and not 0); knownXY null: PA = d·G is computed.
  bool setPrivate(const U256& d, const uint8_t* knownXY);
  void clear();
  U256 d_{};            // d
  U256 dMont_{};        // d in Montgomery form mod n
  U256 dPlusOneInv_{};  // (1 + d)^-1 mod n (Montgomery form), used by every signature
  bool loaded_ = false;
  Sm2PubKey pub_;
};

}  // namespace sigvale::sm
