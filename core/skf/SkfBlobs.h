#pragma once
// Conversions between the GM/T 0016 blobs a vendor library speaks and the external forms the
// rest of the library uses (SM2 points, PKCS#1 RSA keys, DER SM2 signatures and ciphertexts).
#include <cstdint>
#include <memory>

#include "core/gateway/BinData.h"
#include "core/pki/IPublicKey.h"

namespace sigvale {

// ECCPUBLICKEYBLOB (132 bytes) to 04 || X || Y; kSkfBlobSize for another size.
uint32_t skfSm2BlobToPoint(const BinData& blob, BinData& point);
// RSAPUBLICKEYBLOB of 1024 or 2048 bits to DER PKCS#1 with exponent 65537; kSkfRsaBlobSize else.
uint32_t skfRsaBlobToDer(const BinData& blob, BinData& der);
// ECCSIGNATUREBLOB (128 bytes) to DER SEQUENCE { r, s }.
uint32_t skfSm2SigBlobToDer(const BinData& blob, BinData& der);
// DER SM2 ciphertext to an ECCCIPHERBLOB image; 0xFFFFFFFF when the DER does not decode.
uint32_t skfSm2CipherDerToBlob(const BinData& der, BinData& blob);
// A public-key object for an exported blob: 132 bytes SM2, anything else RSA; null when it
// does not convert.
std::unique_ptr<IPublicKey> skfPublicKeyFromBlob(const BinData& blob);

// ENVELOPEDKEYBLOB for an SM2 encryption pair: the private key encrypted under a symmetric key
// (symmAlg 0x47 SM1, 0x41 or 0x42 SM4; else kSkfEnvelopeSymmAlg), that key SM2-encrypted to the
// signature key as raw x || y || hash || cipher (112 bytes), and the pair's 65-byte public point.
uint32_t skfBuildEnvelopedKeyBlob(const BinData& encSymmKey, const BinData& encPrivateKey, uint32_t symmAlg,
                                  const BinData& publicPoint, BinData& blob);

}  // namespace sigvale
