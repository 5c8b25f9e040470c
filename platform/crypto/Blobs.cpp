/*
 * Converts RSA and SM2 keys to and from key blobs. Each blob is an 8-byte header (type, version 2,
 * two zero bytes, 32-bit algorithm id) followed by little-endian 32-bit words and little-endian
 * integers. RSA blobs carry magic, bit length and public exponent at offsets 8, 12 and 16, with
 * the key numbers from offset 20. Type 6 holds the modulus only; type 7 adds the two primes, three
 * CRT values and the private exponent. The readers check header, magic and exact total length
 * before building an OpenSSL key.
 */
#include "platform/crypto/Blobs.h"

#include <openssl/bn.h>

#include <cstring>

namespace sigvale::platform {

namespace {

using BnPtr = std::unique_ptr<BIGNUM, decltype(&BN_clear_free)>;

// Writes v zero-padded to exactly len bytes, least significant first, so every number takes a
// fixed slot whatever its magnitude.
void putLe(std::vector<uint8_t>& out, const BIGNUM* v, size_t len) {
  const size_t at = out.size();
  out.resize(at + len);
  BN_bn2lebinpad(v, out.data() + at, static_cast<int>(len));
}

BIGNUM* takeLe(const uint8_t*& p, size_t len) {
  BIGNUM* b = BN_lebin2bn(p, static_cast<int>(len), nullptr);
  p += len;
  return b;
}

// Byte lengths from the bit length, rounded up: for 2048 bits fullLen is 256 and halfLen 128; for
// 2047 bits still 256 and 128.
size_t halfLen(uint32_t bits) { return (bits + 15) / 16; }
size_t fullLen(uint32_t bits) { return (bits + 7) / 8; }

// Checks an RSA blob's header and magic and gives its bit length; the caller checks the size.
bool rsaBlobBits(const uint8_t* blob, size_t n, uint8_t wantType, uint32_t magic, uint32_t& bits) {
  uint8_t type = 0;
  uint32_t alg = 0;
  if (!readBlobHeader(blob, n, type, alg) || type != wantType || n < 20 || getLe32(blob + 8) != magic) return false;
  bits = getLe32(blob + 12);
  // Bit lengths outside 256..16384 are refused before they size anything.
  return bits >= 256 && bits <= 16384;
}

}  // namespace

void putLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t getLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

std::vector<uint8_t> blobHeader(uint8_t type, uint32_t alg) {
  std::vector<uint8_t> out{type, 2, 0, 0};
  putLe32(out, alg);
  return out;
}

bool readBlobHeader(const uint8_t* blob, size_t n, uint8_t& type, uint32_t& alg) {
  if (blob == nullptr || n < kBlobHeaderLen || blob[1] != 2) return false;
  type = blob[0];
  alg = getLe32(blob + 4);
  return true;
}

std::vector<uint8_t> rsaPublicBlob(uint32_t alg, const RSA* rsa) {
  const BIGNUM *n = nullptr, *e = nullptr;
  RSA_get0_key(rsa, &n, &e, nullptr);
  const auto bits = static_cast<uint32_t>(BN_num_bits(n));
  auto out = blobHeader(6, alg);
  putLe32(out, kRsaPubMagic);
  putLe32(out, bits);
  putLe32(out, static_cast<uint32_t>(BN_get_word(e)));
  putLe(out, n, fullLen(bits));
  return out;
}

std::vector<uint8_t> rsaPrivateBlob(uint32_t alg, const RSA* rsa) {
  const BIGNUM *n, *e, *d, *p, *q, *dmp1, *dmq1, *iqmp;
  RSA_get0_key(rsa, &n, &e, &d);
  RSA_get0_factors(rsa, &p, &q);
  RSA_get0_crt_params(rsa, &dmp1, &dmq1, &iqmp);
  const auto bits = static_cast<uint32_t>(BN_num_bits(n));
  const size_t full = fullLen(bits), half = halfLen(bits);
  auto out = blobHeader(7, alg);
  putLe32(out, kRsaPrivMagic);
  putLe32(out, bits);
  putLe32(out, static_cast<uint32_t>(BN_get_word(e)));
  putLe(out, n, full);
  for (const BIGNUM* v : {p, q, dmp1, dmq1, iqmp}) putLe(out, v, half);
  putLe(out, d, full);
  return out;
}

RsaPtr rsaFromPublicBlob(const uint8_t* blob, size_t n) {
  uint32_t bits = 0;
  // Exact size only: for 2048 bits that is 20 + 256 = 276 bytes.
  if (!rsaBlobBits(blob, n, 6, kRsaPubMagic, bits) || n != 20 + fullLen(bits)) return nullptr;
  const size_t full = fullLen(bits);
  const uint8_t* p = blob + 20;
  RsaPtr rsa(RSA_new());
  BIGNUM* mod = takeLe(p, full);
  BIGNUM* exp = BN_new();
  // RSA_set0_key takes mod and exp only on success, so on any failure both are still owned here
  // and freed.
  if (!rsa || !mod || !exp || !BN_set_word(exp, getLe32(blob + 16)) || !RSA_set0_key(rsa.get(), mod, exp, nullptr)) {
    BN_free(mod);
    BN_free(exp);
    return nullptr;
  }
  return rsa;
}

RsaPtr rsaFromPrivateBlob(const uint8_t* blob, size_t n) {
  uint32_t bits = 0;
  if (!rsaBlobBits(blob, n, 7, kRsaPrivMagic, bits)) return nullptr;
  const size_t full = fullLen(bits), half = halfLen(bits);
  // For 2048 bits: 20 + 2*256 + 5*128 = 1172 bytes.
  if (n != 20 + 2 * full + 5 * half) return nullptr;
  const uint8_t* p = blob + 20;
  BIGNUM* v[8] = {};
  v[0] = takeLe(p, full);                      // n
  for (int i = 2; i < 7; ++i) v[i] = takeLe(p, half);  // p q dmp1 dmq1 iqmp
  v[7] = takeLe(p, full);                      // d
  v[1] = BN_new();                             // e
  RsaPtr rsa(RSA_new());
  bool ok = rsa && v[1] && BN_set_word(v[1], getLe32(blob + 16));
  for (BIGNUM* b : v) ok = ok && b != nullptr;
  // Each RSA_set0_* call takes its numbers only on success, so the slots it consumed are cleared.
  // Whatever stays in v after a failure is freed with BN_clear_free, and RsaPtr frees the numbers
  // already handed over.
  if (ok && RSA_set0_key(rsa.get(), v[0], v[1], v[7])) {
    v[0] = v[1] = v[7] = nullptr;
    if (RSA_set0_factors(rsa.get(), v[2], v[3])) {
      v[2] = v[3] = nullptr;
      if (RSA_set0_crt_params(rsa.get(), v[4], v[5], v[6])) {
        v[4] = v[5] = v[6] = nullptr;
        // Rejects blobs whose numbers do not form a consistent key, even when the lengths fit.
        if (RSA_check_key(rsa.get()) == 1) return rsa;
      }
    }
  }
  for (BIGNUM* b : v) BN_clear_free(b);
  return nullptr;
}

std::vector<uint8_t> sm2PublicBlob(uint32_t alg, const uint8_t xy[64]) {
  auto out = blobHeader(6, alg);
  putLe32(out, kSm2PubMagic);
  putLe32(out, 256);
  // The 64 bytes are copied as given, not reordered, after the magic and the fixed bit length 256.
  out.insert(out.end(), xy, xy + 64);
  return out;
}

std::vector<uint8_t> sm2PrivateBlob(uint32_t alg, const uint8_t xy[64], const uint8_t d[32]) {
  auto out = blobHeader(7, alg);
  putLe32(out, alg);
  putLe32(out, 256);
  out.insert(out.end(), xy, xy + 64);
  putLe32(out, alg);
  putLe32(out, 256);
  out.insert(out.end(), d, d + 32);
  return out;
}

static_assert(kBlobHeaderLen + 8 + 64 == kSm2PublicBlobLen, "SM2 public blob is 80 bytes");
static_assert(kSm2PrivD + 32 == kSm2PrivateBlobLen, "SM2 private blob is 120 bytes");

}  // namespace sigvale::platform
