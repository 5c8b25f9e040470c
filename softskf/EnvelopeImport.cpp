#include "softskf/EnvelopeImport.h"

#include <cstring>

#include "sm/Sm2.h"
#include "sm/Sm4.h"
#include "softskf/EccBlobs.h"
#include "softskf/PublicBlobs.h"
#include "softskf/Sealing.h"

namespace softskf {
namespace {

namespace sm = sigvale::sm;

bool allZero(const BYTE* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

// The encrypted private key is 32 bytes in the 64-byte field. Producers differ in where
// they put it: at the start of the field or right-aligned like the other 256-bit values.
bool encryptedKeyBytes(const BYTE field[64], const BYTE*& at) {
  if (allZero(field + 32, 32)) {
    at = field;
  } else if (allZero(field, 32)) {
    at = field + 32;
  } else {
    return false;
  }
  return true;
}

}  // namespace

ULONG openEnvelope(const ENVELOPEDKEYBLOB& blob, const Bytes& signPrivate, Bytes& privateKey, Bytes& publicXY) {
  if (blob.Version != 1 || blob.ulBits != 256) return SAR_INDATAERR;
  if (blob.ulSymmAlgID != SGD_SMS4_ECB) return SAR_NOTSUPPORTYETERR;  // SM1 is a hardware-only cipher
  if (blob.ECCCipherBlob.CipherLen != sm::kSm4KeyLen) return SAR_INDATALENERR;
  if (!sm2PublicFromBlob(blob.PubKey, publicXY)) return SAR_INDATAERR;
  const BYTE* encrypted = nullptr;
  if (!encryptedKeyBytes(blob.cbEncryptedPriKey, encrypted)) return SAR_INDATAERR;

  sm::Sm2PriKey signKey;
  Bytes raw;
  std::vector<uint8_t> symmKey;
  if (!signKey.load(signPrivate.data())) return SAR_KEYNOTFOUNTERR;
  if (!cipherFromBlob(blob.ECCCipherBlob, raw) || !signKey.decrypt(raw.data(), raw.size(), symmKey) ||
      symmKey.size() != sm::kSm4KeyLen)
    return SAR_HASHNOTEQUALERR;  // not encrypted to this container's signature key

  sm::Sm4Key schedule;
  sm::sm4SetDecryptKey(schedule, symmKey.data());
  privateKey.resize(32);
  sm::sm4Ecb(schedule, encrypted, privateKey.data(), 2);
  std::memset(&schedule, 0, sizeof schedule);
  wipe(symmKey);

  sm::Sm2PriKey pair;
  if (!pair.load(privateKey.data()) || std::memcmp(pair.pub().xy(), publicXY.data(), 64) != 0) {
    wipe(privateKey);
    return SAR_INDATAERR;  // the private key does not belong to the public key given
  }
  return SAR_OK;
}

}  // namespace softskf
