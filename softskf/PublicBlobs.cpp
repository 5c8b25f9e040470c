/*
 * Turns a slot's stored public key into the packed blob bytes of the standard. SM2 keys are raw
 * X|Y placed right-aligned in an ECCPUBLICKEYBLOB, and RSA keys go through rsaPublicBlob.
 */
#include "softskf/PublicBlobs.h"

#include <cstring>

#include "softskf/Boundary.h"
#include "softskf/RsaKeys.h"

namespace softskf {

void sm2PublicBlob(const Bytes& xy, ECCPUBLICKEYBLOB& blob) {
  std::memset(&blob, 0, sizeof blob);
  blob.BitLen = 256;
  // Each 32-byte coordinate fills bytes 32..63 of its 64-byte field, and the memset leaves bytes
  // 0..31 zero.
  putRightAligned(blob.XCoordinate, sizeof blob.XCoordinate, xy.data(), 32);
  putRightAligned(blob.YCoordinate, sizeof blob.YCoordinate, xy.data() + 32, 32);
}

bool sm2PublicFromBlob(const ECCPUBLICKEYBLOB& blob, Bytes& xy) {
  if (blob.BitLen != 256) return false;
  for (size_t i = 0; i < 32; ++i)
    if (blob.XCoordinate[i] || blob.YCoordinate[i]) return false;
  xy.assign(blob.XCoordinate + 32, blob.XCoordinate + 64);
  xy.insert(xy.end(), blob.YCoordinate + 32, blob.YCoordinate + 64);
  return true;
}

ULONG exportPublicBlob(ULONG containerType, const Bytes& publicKey, Bytes& blob) {
  if (publicKey.empty()) return SAR_KEYNOTFOUNTERR;
  if (containerType == kContainerSm2) {
    // sm2PublicBlob reads 64 bytes of xy, so the length is checked here first.
    if (publicKey.size() != 64) return SAR_KEYINFOTYPEERR;
    ECCPUBLICKEYBLOB b;
    sm2PublicBlob(publicKey, b);
    auto p = reinterpret_cast<const BYTE*>(&b);
    blob.assign(p, p + sizeof b);
    return SAR_OK;
  }
  if (containerType == kContainerRsa) {
    RSAPUBLICKEYBLOB b;
    if (ULONG rv = rsaPublicBlob(publicKey, b)) return rv;
    auto p = reinterpret_cast<const BYTE*>(&b);
    blob.assign(p, p + sizeof b);
    return SAR_OK;
  }
  return SAR_KEYINFOTYPEERR;
}

}  // namespace softskf
