#pragma once
// Public keys of a slot in the standard's blob forms.
#include "softskf/SkfTypes.h"
#include "softskf/TokenModel.h"

namespace softskf {

// SM2 public key X|Y (32 bytes each) <-> ECCPUBLICKEYBLOB, values right-aligned in 64 bytes.
void sm2PublicBlob(const Bytes& xy, ECCPUBLICKEYBLOB& blob);
// False unless BitLen is 256 and the unused leading bytes are zero.
bool sm2PublicFromBlob(const ECCPUBLICKEYBLOB& blob, Bytes& xy);

// The blob bytes of a slot's public key for SKF_ExportPublicKey.
ULONG exportPublicBlob(ULONG containerType, const Bytes& publicKey, Bytes& blob);

}  // namespace softskf
