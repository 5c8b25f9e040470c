#pragma once
// Opening an ENVELOPEDKEYBLOB: an SM2 encryption key pair whose private key is SM4-ECB
// encrypted under a symmetric key, that key in turn SM2-encrypted to the container's
// signature key.
#include "softskf/SkfTypes.h"
#include "softskf/TokenModel.h"

namespace softskf {

// `signPrivate` is the container's signature private key d. On success `privateKey` is the
// 32-byte private key of the pair and `publicXY` its public key, checked to belong together.
ULONG openEnvelope(const ENVELOPEDKEYBLOB& blob, const Bytes& signPrivate, Bytes& privateKey, Bytes& publicXY);

}  // namespace softskf
