#pragma once
// Key blobs the encryption key-pair import hands a provider (layouts in platform/crypto/CryptoApi.h).
#include <cstdint>

#include "core/gateway/BinData.h"

namespace sigvale {

// 120-byte SM2 PRIVATEKEYBLOB from the 65-byte point encoding and a private part of at most 32
// bytes (right-aligned); false when either does not fit.
bool buildSm2PrivateBlob(const BinData& pointEncoding, const BinData& priv, BinData& blob);
// SIMPLEBLOB of a wrapped symmetric key: AES-128 for code 0x45, SM4 otherwise; unwrapped by an
// SM2 or an RSA exchange key.
void buildSymmKeyBlob(uint32_t symmAlg, bool sm2, const BinData& wrapped, BinData& blob);

}  // namespace sigvale
