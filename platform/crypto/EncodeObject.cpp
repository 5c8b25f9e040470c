// The two structure conversions the key code needs: an RSA public-key blob to DER
// RSAPublicKey (and back), and a DER RSAPrivateKey to a private-key blob.
#include <openssl/crypto.h>
#include <openssl/x509.h>

#include "platform/crypto/Blobs.h"
#include "platform/crypto/CryptoApi.h"
#include "platform/crypto/CryptoHandles.h"

namespace sigvale::platform {

namespace {

constexpr DWORD kEncodings = 0x00010001;  // X509_ASN_ENCODING | PKCS_7_ASN_ENCODING

}  // namespace

// Converts only RSA_CSP_PUBLICKEYBLOB: the blob's key is rebuilt through rsaFromPublicBlob,
// written out as DER RSAPublicKey, and copyOut then fills or sizes the caller's buffer.
BOOL CryptEncodeObject(DWORD dwCertEncodingType, uintptr_t lpszStructType, const void* pvStructInfo,
                       BYTE* pbEncoded, DWORD* pcbEncoded) {
  if ((dwCertEncodingType & kEncodings) == 0 || pvStructInfo == nullptr) return failWith(ERROR_INVALID_PARAMETER);
  if (lpszStructType != RSA_CSP_PUBLICKEYBLOB) return failWith(ERROR_FILE_NOT_FOUND);
  // The blob's length follows from its header; read the header first.
  const auto* blob = static_cast<const uint8_t*>(pvStructInfo);
  // The header is read field by field: byte 0 is the blob type, byte 1 is version 2, offset 8
  // holds the magic and offset 12 the bit length. Bit lengths outside 256 to 16384 are refused
  // before any length is derived from them.
  if (blob[0] != PUBLICKEYBLOB || blob[1] != 2) return failWith(NTE_BAD_DATA);
  const uint32_t bits = getLe32(blob + 12);
  if (getLe32(blob + 8) != kRsaPubMagic || bits < 256 || bits > 16384) return failWith(NTE_BAD_DATA);
  // The modulus follows the 20-byte header, so the length is 20 plus the modulus bytes: 2048 bits
  // gives 20 + 256 = 276.
  RsaPtr rsa = rsaFromPublicBlob(blob, 20 + (bits + 7) / 8);
  if (!rsa) return failWith(NTE_BAD_DATA);
  unsigned char* der = nullptr;
  const int n = i2d_RSAPublicKey(rsa.get(), &der);
  if (n <= 0) return failWith(NTE_FAIL);
  std::vector<uint8_t> out(der, der + n);
  OPENSSL_free(der);
  return copyOut(out, pbEncoded, pcbEncoded);
}

BOOL CryptDecodeObject(DWORD dwCertEncodingType, uintptr_t lpszStructType, const BYTE* pbEncoded, DWORD cbEncoded,
                       DWORD, void* pvStructInfo, DWORD* pcbStructInfo) {
  if ((dwCertEncodingType & kEncodings) == 0 || pbEncoded == nullptr || cbEncoded == 0) {
    return failWith(ERROR_INVALID_PARAMETER);
  }
  const unsigned char* p = pbEncoded;
  std::vector<uint8_t> out;
  if (lpszStructType == PKCS_RSA_PRIVATE_KEY) {
    RsaPtr rsa(d2i_RSAPrivateKey(nullptr, &p, static_cast<long>(cbEncoded)));
    // A parse failure and trailing bytes after the DER value are both refused with the same code.
    if (!rsa || p != pbEncoded + cbEncoded) return failWith(0x8009310Bu);
    // Both decode paths give an exchange-key blob (CALG_RSA_KEYX), whatever the key was used for.
    out = rsaPrivateBlob(CALG_RSA_KEYX, rsa.get());
  } else if (lpszStructType == RSA_CSP_PUBLICKEYBLOB) {
    RsaPtr rsa(d2i_RSAPublicKey(nullptr, &p, static_cast<long>(cbEncoded)));
    if (!rsa || p != pbEncoded + cbEncoded) return failWith(0x8009310Bu);
    out = rsaPublicBlob(CALG_RSA_KEYX, rsa.get());
  } else {
    return failWith(ERROR_FILE_NOT_FOUND);
  }
  const BOOL ok = copyOut(out, static_cast<BYTE*>(pvStructInfo), pcbStructInfo);
  // The private blob is wiped from the local vector whether or not copyOut succeeded.
  OPENSSL_cleanse(out.data(), out.size());
  return ok;
}

}  // namespace sigvale::platform
