/*
 * Converts between the fixed-layout blobs of GM/T 0016 and the encodings the key classes take.
 * Values are copied at offsetof positions of the softskf structs, with each 256-bit number in the
 * last 32 bytes of its 64-byte field and lengths written little-endian. Output blobs are zeroed
 * first, so leading padding and unused fields stay zero.
 */
#include "core/skf/SkfBlobs.h"

#include <algorithm>
#include <cstring>

#include "core/gateway/ResultCodes.h"
#include "core/pki/RSAPublicKey.h"
#include "core/pki/SM2PublicKey.h"
#include "core/pki/Sm2Convert.h"
#include "softskf/SkfTypes.h"

namespace sigvale {

namespace {

constexpr size_t kValueOffset = 32;  // a 256-bit value sits right-aligned in its 64-byte field

// Little-endian: the bytes 00 04 00 00 read as 1024.
uint32_t readLe32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
void writeLe32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

uint32_t skfSm2BlobToPoint(const BinData& blob, BinData& point) {
  if (blob.len() != sizeof(ECCPUBLICKEYBLOB)) return rc::kSkfBlobSize;
  // 65 bytes: the prefix 0x04, then X and Y of 32 bytes each, taken from offset 32 of each 64-byte
  // coordinate field.
  unsigned char p[65];
  p[0] = 0x04;
  std::memcpy(p + 1, blob.buf() + offsetof(ECCPUBLICKEYBLOB, XCoordinate) + kValueOffset, 32);
  std::memcpy(p + 33, blob.buf() + offsetof(ECCPUBLICKEYBLOB, YCoordinate) + kValueOffset, 32);
  point.assign(p, sizeof p);
  return rc::kOk;
}

uint32_t skfRsaBlobToDer(const BinData& blob, BinData& der) {
  if (blob.len() < sizeof(RSAPUBLICKEYBLOB)) return rc::kSkfBlobSize;
  // Only the bit length is read from the blob; the exponent is the same fixed element appended
  // below for both sizes.
  const uint32_t bits = readLe32(blob.buf() + offsetof(RSAPUBLICKEYBLOB, BitLen));
  static const unsigned char kExponent[] = {0x02, 0x03, 0x01, 0x00, 0x01};
  const unsigned char* modulus = blob.buf() + offsetof(RSAPUBLICKEYBLOB, Modulus);
  if (bits == 1024) {
    static const unsigned char kHead[] = {0x30, 0x81, 0x89, 0x02, 0x81, 0x81, 0x00};
    der.assign(kHead, sizeof kHead);
    // A 1024-bit modulus is taken from the last 128 bytes of the 256-byte modulus field; a
    // 2048-bit one uses all 256.
    der.append(modulus + 128, 128);
  } else if (bits == 2048) {
    static const unsigned char kHead[] = {0x30, 0x82, 0x01, 0x0A, 0x02, 0x82, 0x01, 0x01, 0x00};
    der.assign(kHead, sizeof kHead);
    der.append(modulus, 256);
  } else {
    return rc::kSkfRsaBlobSize;
  }
  der.append(kExponent, sizeof kExponent);
  return rc::kOk;
}

uint32_t skfSm2SigBlobToDer(const BinData& blob, BinData& der) {
  if (blob.len() != sizeof(ECCSIGNATUREBLOB)) return rc::kSkfBlobSize;
  unsigned char raw[64];
  std::memcpy(raw, blob.buf() + offsetof(ECCSIGNATUREBLOB, r) + kValueOffset, 32);
  std::memcpy(raw + 32, blob.buf() + offsetof(ECCSIGNATUREBLOB, s) + kValueOffset, 32);
  return sm2SigRawToDer(BinData(raw, sizeof raw), der) ? rc::kOk : rc::kGenericFailure;
}

uint32_t skfSm2CipherDerToBlob(const BinData& der, BinData& blob) {
  BinData raw;
  // raw is x || y || hash || cipher, so 96 bytes of fixed fields come before the cipher: 112 raw
  // bytes give a cipherLen of 16.
  if (!sm2CipherDerToRaw(der, raw) || raw.len() < 96) return rc::kGenericFailure;
  const uint32_t cipherLen = raw.len() - 96;
  // The blob is sized from the DER length and refused when that size cannot hold the header plus
  // the cipher bytes.
  const uint32_t size = 2 * der.len() + 64;
  if (size < softskf::kEccCipherBlobHeader + cipherLen) return rc::kGenericFailure;
  blob.clear();
  blob.resize(size);
  blob.zero();
  unsigned char* b = blob.buf();
  std::memcpy(b + offsetof(ECCCIPHERBLOB, XCoordinate) + kValueOffset, raw.buf(), 32);
  std::memcpy(b + offsetof(ECCCIPHERBLOB, YCoordinate) + kValueOffset, raw.buf() + 32, 32);
  std::memcpy(b + offsetof(ECCCIPHERBLOB, HASH), raw.buf() + 64, 32);
  writeLe32(b + offsetof(ECCCIPHERBLOB, CipherLen), cipherLen);
  std::memcpy(b + softskf::kEccCipherBlobHeader, raw.buf() + 96, cipherLen);
  return rc::kOk;
}

std::unique_ptr<IPublicKey> skfPublicKeyFromBlob(const BinData& blob) {
  BinData encoding;
  std::unique_ptr<IPublicKey> key;
  // Only the size decides the key type; an RSA blob that is too short or has another bit length
  // makes the conversion fail and returns null.
  if (blob.len() == sizeof(ECCPUBLICKEYBLOB)) {
    if (skfSm2BlobToPoint(blob, encoding) != rc::kOk) return nullptr;
    key = std::make_unique<SM2PublicKey>();
  } else {
    if (skfRsaBlobToDer(blob, encoding) != rc::kOk) return nullptr;
    key = std::make_unique<RSAPublicKey>();
  }
  if (key->init(encoding) != rc::kOk) return nullptr;
  return key;
}

uint32_t skfBuildEnvelopedKeyBlob(const BinData& encSymmKey, const BinData& encPrivateKey, uint32_t symmAlg,
                                  const BinData& publicPoint, BinData& blob) {
  uint32_t alg = 0;
  if (symmAlg == 0x47) {
    alg = softskf::SGD_SM1_ECB;
  } else if (symmAlg == 0x41 || symmAlg == 0x42) {
    alg = softskf::SGD_SMS4_ECB;
  } else {
    return rc::kSkfEnvelopeSymmAlg;
  }
  // Shorter values cannot fill the fields: refused before anything is built.
  constexpr uint32_t kRawCipherLen = 32 + 32 + 32 + 16;
  // encSymmKey needs at least the 112 raw bytes read below, and bytes beyond them are ignored. The
  // point must be 65 bytes so its X and Y start at offsets 1 and 33.
  if (encSymmKey.len() < kRawCipherLen || encPrivateKey.empty() || publicPoint.len() != 65) return rc::kSkfBlobSize;
  constexpr size_t kSize = softskf::kEnvelopedKeyBlobHeader + 16;  // 388; the buffer has room to spare
  blob.clear();
  blob.resize(405);
  blob.zero();
  static_assert(kSize <= 405);
  unsigned char* b = blob.buf();
  writeLe32(b + offsetof(ENVELOPEDKEYBLOB, Version), 1);
  writeLe32(b + offsetof(ENVELOPEDKEYBLOB, ulSymmAlgID), alg);
  writeLe32(b + offsetof(ENVELOPEDKEYBLOB, ulBits), 256);
  // At most 32 bytes of the encrypted private key are copied into this field.
  std::memcpy(b + offsetof(ENVELOPEDKEYBLOB, cbEncryptedPriKey), encPrivateKey.buf(),
              std::min<uint32_t>(encPrivateKey.len(), 32));
  unsigned char* pub = b + offsetof(ENVELOPEDKEYBLOB, PubKey);
  // The public key blob starts with its bit length, then holds X and Y from the point without its
  // 0x04 prefix.
  writeLe32(pub, 256);
  std::memcpy(pub + offsetof(ECCPUBLICKEYBLOB, XCoordinate) + kValueOffset, publicPoint.buf() + 1, 32);
  std::memcpy(pub + offsetof(ECCPUBLICKEYBLOB, YCoordinate) + kValueOffset, publicPoint.buf() + 33, 32);
  unsigned char* c = b + offsetof(ENVELOPEDKEYBLOB, ECCCipherBlob);
  const unsigned char* raw = encSymmKey.buf();
  std::memcpy(c + offsetof(ECCCIPHERBLOB, XCoordinate) + kValueOffset, raw, 32);
  std::memcpy(c + offsetof(ECCCIPHERBLOB, YCoordinate) + kValueOffset, raw + 32, 32);
  std::memcpy(c + offsetof(ECCCIPHERBLOB, HASH), raw + 64, 32);
  // The cipher field holds the 16 bytes that follow x, y and hash, and its length is written as
  // 16.
  writeLe32(c + offsetof(ECCCIPHERBLOB, CipherLen), 16);
  std::memcpy(c + offsetof(ECCCIPHERBLOB, Cipher), raw + 96, 16);
  return rc::kOk;
}

}  // namespace sigvale
