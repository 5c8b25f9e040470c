/*
 * Loads an SM2 public point from one of three byte layouts, chosen by length alone, into
 * sm::Sm2PubKey, and routes encryption, verification and Z through it. Verification always hashes
 * with the default identifier. Signatures may be raw or DER, while ciphertexts always leave as
 * DER.
 */
#include "core/pki/SM2PublicKey.h"

#include <vector>

#include "core/gateway/ResultCodes.h"
#include "core/pki/AlgorithmCodes.h"
#include "sm/Sm2Der.h"

namespace sigvale {
namespace {

// 65 is 0x04 plus the 64 point bytes, 72 is an 8-byte header plus 64, and 80 is a 16-byte blob
// header plus 64.
constexpr uint32_t kUncompressedLen = 65;
constexpr uint32_t kHeaderedLen = 72;
constexpr uint32_t kBlobLen = 80;

// Algorithm identifiers of SM2 keys in CryptoAPI public key blobs (second 32-bit word).
bool isSm2BlobAlg(uint32_t id) { return id == 0x1401 || id == 0x3401 || id == 0x7401 || id == 0xB401; }

uint32_t readLe32(const unsigned char* p) {
  // Little-endian: the bytes 01 14 00 00 read as 0x1401.
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

}  // namespace

uint32_t SM2PublicKey::init(const BinData& bytes) {
  // The key is reset first so any rejected input leaves no key loaded.
  key_ = sm::Sm2PubKey();
  const unsigned char* p = bytes.buf();
  const unsigned char* xy = nullptr;
  switch (bytes.len()) {
    case kUncompressedLen:
      if (p[0] != 0x04) return rc::kSm2KeyFormUnknown;
      xy = p + 1;
      break;
    case kHeaderedLen:
      // The header bytes are not inspected.
      xy = p + 8;
      break;
    case kBlobLen:
      // The algorithm word sits at offset 4, after the first 32-bit word.
      if (!isSm2BlobAlg(readLe32(p + 4))) return rc::kSm2BlobAlgUnknown;
      xy = p + 16;
      break;
    default:
      return rc::kSm2KeyFormUnknown;
  }
  // The 64 bytes at xy are X followed by Y; a point that load refuses gives kSm2PointBad.
  return key_.load(xy) ? rc::kOk : rc::kSm2PointBad;
}

uint32_t SM2PublicKey::encrypt(const BinData& plain, BinData& cipher) {
  std::vector<uint8_t> raw, der;
  // The raw ciphertext from the primitive is re-encoded as DER before it is returned.
  if (!key_.encrypt(plain.buf(), plain.len(), raw) ||
      !sm::sm2CipherRawToDer(raw.data(), raw.size(), der) ||
      !cipher.assign(der.data(), uint32_t(der.size())))
    return rc::kGenericFailure;
  return rc::kOk;
}

uint32_t SM2PublicKey::verify(const BinData& data, uint32_t /*hashAlg*/, const BinData& signature) {
  uint8_t e[sm::kSm2DigestLen];
  if (!key_.messageDigest(sm::kSm2DefaultId, sizeof sm::kSm2DefaultId, data.buf(), data.len(), e))
    return rc::kGenericFailure;
  // Going through verifyHash means both signature forms are accepted here too.
  return verifyHash(BinData(e, sizeof e), signature);
}

uint32_t SM2PublicKey::verifyDefault(const BinData& data, const BinData& signature) {
  return verify(data, alg::kHashSm3WithZ, signature);
}

uint32_t SM2PublicKey::verifyHash(const BinData& digest, const BinData& signature) {
  // Shorter digests are rejected, while longer ones are read only for their first 32 bytes.
  if (digest.len() < sm::kSm2DigestLen) return rc::kGenericFailure;
  std::vector<uint8_t> rs;
  // Exactly 64 bytes are taken as raw r || s; any other length is parsed as DER.
  if (signature.len() == sm::kSm2SigLen)
    rs.assign(signature.buf(), signature.buf() + sm::kSm2SigLen);
  else if (!sm::sm2SigDerToRaw(signature.buf(), signature.len(), rs))
    return rc::kGenericFailure;
  return key_.verifyDigest(digest.buf(), rs.data()) ? rc::kOk : rc::kGenericFailure;
}

uint32_t SM2PublicKey::getAlg() const { return key_.loaded() ? alg::kKeySm2 : alg::kKeyNone; }

uint32_t SM2PublicKey::getEncode(BinData& out) const {
  if (!key_.loaded()) return rc::kSm2KeyEmpty;
  if (!out.resize(kUncompressedLen)) return rc::kSm2PointWriteFailed;
  out.buf()[0] = 0x04;
  // The prefix byte plus the 64-byte point fill all 65 bytes.
  std::copy(key_.xy(), key_.xy() + sm::kSm2PointLen, out.buf() + 1);
  return rc::kOk;
}

uint32_t SM2PublicKey::getZ(const BinData& id, BinData& z) const {
  if (!key_.loaded()) return rc::kSm2KeyEmpty;
  uint8_t v[sm::kSm2DigestLen];
  if (!key_.userValue(id.buf(), id.len(), v)) return rc::kSm2IdTooLong;
  return z.assign(v, sizeof v) ? rc::kOk : rc::kGenericFailure;
}

uint32_t SM2PublicKey::getDefaultZ(BinData& z) const {
  return getZ(BinData(sm::kSm2DefaultId, sizeof sm::kSm2DefaultId), z);
}

}  // namespace sigvale
