#pragma once
// The two message builders: signed data from a private key, enveloped data to one certificate.
#include <cstdint>

#include "core/gateway/BinData.h"
#include "core/pki/Cert.h"
#include "core/pki/IPrivateKey.h"
#include "core/pki/Pkcs7.h"

namespace sigvale {

// Signs content with key as the holder of signer. hashAlg must fit the key (0x31 or 0x32 for RSA,
// 0x21 for SM2). attached: the content travels in the message; incAttr: signingTime, contentType
// and messageDigest are signed instead of the content; incCert: the signer certificate is
// embedded; contentIsHash: content is already the digest (not with incAttr).
uint32_t makeSignedData(const BinData& content, const Cert& signer, IPrivateKey* key, uint32_t hashAlg,
                        bool attached, bool incAttr, bool incCert, bool contentIsHash, Pkcs7& out);

// Encrypts plain with a fresh key of the symmetric code and wraps that key for the recipient.
uint32_t makeEnvelopedData(const BinData& plain, const Cert& recipient, uint32_t symmAlg, Pkcs7& out);

}  // namespace sigvale
