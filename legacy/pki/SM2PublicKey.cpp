#include "legacy/pki/SM2PublicKey.h"

#include <openssl/crypto.h>

#include <cstring>

#include "sm/Sm2Common.h"
#include "sm/Sm2Point.h"
#include "sm/Sm2Der.h"
#include "legacy/pki/Sm2Forms.h"

namespace sigvale::legacy {

namespace {
constexpr size_t kBlobLen = 80;
constexpr size_t kPointLen = 65;

bool isSm2AlgId(uint32_t algId) {
  return algId == 0x1401 || algId == 0x3401 || algId == 0x7401 || algId == 0xB401;
}
}  // namespace

bool SM2PublicKey::load(const Bytes& bytes) {
  key_ = sm::Sm2PubKey();
  uint8_t xy[sm::kSm2PointLen];
  if (bytes.size() == kPointLen && bytes[0] == 0x04) {
    std::memcpy(xy, bytes.data() + 1, sizeof xy);
  } else if (bytes.size() == kBlobLen) {
    const uint32_t algId = uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8 | uint32_t(bytes[6]) << 16 |
                           uint32_t(bytes[7]) << 24;
    if (!isSm2AlgId(algId)) return false;
    std::memcpy(xy, bytes.data() + 16, sizeof xy);
  } else {
    // A 40-byte input would have to be read past its end with the blob's layout; no caller
    // passes one, so it is refused like any other length.
    return false;
  }
  return key_.load(xy);
}

bool SM2PublicKey::exportKey(Bytes& out) const {
  out.clear();
  if (!key_.loaded()) return false;
  out.reserve(kPointLen);
  out.push_back(0x04);
  out.insert(out.end(), key_.xy(), key_.xy() + sm::kSm2PointLen);
  return true;
}

bool SM2PublicKey::defaultZ(Bytes& z) const {
  z.assign(sm::kSm2DigestLen, 0);
  if (key_.defaultUserValue(z.data())) return true;
  z.clear();
  return false;
}

bool SM2PublicKey::verifyHash(const Bytes& digest, const Bytes& signature) const {
  Bytes rs;
  if (!key_.loaded() || digest.size() != sm::kSm2DigestLen || !sm2SigToRaw(signature, rs)) return false;
  return key_.verifyDigest(digest.data(), rs.data());
}

bool SM2PublicKey::verify(const Bytes& data, uint32_t, const Bytes& signature) const {
  Bytes e(sm::kSm2DigestLen);
  if (!key_.loaded() ||
      !key_.messageDigest(sm::kSm2DefaultId, sizeof sm::kSm2DefaultId, data.data(), data.size(), e.data()))
    return false;
  return verifyHash(e, signature);
}

bool SM2PublicKey::verifyDefault(const Bytes& data, const Bytes& signature) const {
  return verify(data, code::kSm3WithZ, signature);
}

bool SM2PublicKey::encryptRaw(const Bytes& data, Bytes& out) const {
  out.clear();
  if (!key_.loaded()) return false;
  Bytes buf(sm::kSm2CipherOverhead + data.size());
  uint8_t x2y2[sm::kSm2PointLen];
  sm::U256 k;
  for (;;) {
    // C1 = k·G, (x2, y2) = k·PB (GM/T 0003.4 steps A1 to A5)
    sm::Sm2Jp c1, shared;
    if (!sm::sm2RandomScalar(k, false)) return false;
    sm::sm2MulBase(c1, k);
    sm::sm2MulPoint(shared, key_.point(), k);
    if (!sm::sm2PointBytes(c1, buf.data()) || !sm::sm2PointBytes(shared, x2y2)) return false;
    // The legacy encryptor draws k again until x2 and y2 each have 32 significant bytes.
    if (x2y2[0] == 0 || x2y2[32] == 0) continue;
    // C2 = M xor KDF(x2 || y2); an all-zero key stream also means a fresh k.
    if (!data.empty()) std::memcpy(buf.data() + sm::kSm2CipherOverhead, data.data(), data.size());
    if (sm::sm2KdfXor(x2y2, buf.data() + sm::kSm2CipherOverhead, data.size())) break;
  }
  // C3 = SM3(x2 || M || y2)
  sm::sm2CipherHash(x2y2, data.data(), data.size(), buf.data() + sm::kSm2PointLen);
  OPENSSL_cleanse(x2y2, sizeof x2y2);
  OPENSSL_cleanse(&k, sizeof k);
  out = std::move(buf);
  return true;
}

bool SM2PublicKey::encrypt(const Bytes& data, Bytes& out) const {
  out.clear();
  Bytes raw;
  if (data.empty() || !encryptRaw(data, raw)) return false;
  return sm::sm2CipherRawToDer(raw.data(), raw.size(), out);
}

}  // namespace sigvale::legacy
