#pragma once
// The CryptoAPI stand-in: providers (CSPs) registered under HKEY_LOCAL_MACHINE
// SOFTWARE\Microsoft\Cryptography\Defaults\Provider\<name>, key containers, keys, hashes.
//
// As on the platform: calls return TRUE/FALSE and leave the reason in GetLastError(); sizes are
// asked with a null buffer first; RSA signatures, RSA ciphertexts and RSA key blobs are
// little-endian; SM2 blobs, signatures (r || s) and ciphertexts (X || Y || C3 || C2) are
// big-endian. Handles are numbers checked on every call (a stale handle gives
// ERROR_INVALID_HANDLE / NTE_BAD_UID / NTE_BAD_KEY / NTE_BAD_HASH, never a crash).
//
// Key blobs (all multi-byte header fields little-endian):
//   PUBLICKEYBLOB, RSA:  {6, 2, 0 0, alg} {"RSA1", bit length, public exponent} modulus
//   PRIVATEKEYBLOB, RSA: {7, 2, 0 0, alg} {"RSA2", bit length, public exponent} modulus, prime1,
//                        prime2, exponent1, exponent2, coefficient, private exponent
//   PUBLICKEYBLOB, SM2 (80 bytes):   {6, 2, 0 0, alg} {"SM21", 256} X Y
//   PRIVATEKEYBLOB, SM2 (120 bytes): {7, 2, 0 0, alg} {alg, 256} X Y {alg, 256} d
//   SIMPLEBLOB: {1, 2, 0 0, symmetric alg} {unwrapping key alg} encrypted key (RSA PKCS#1 v1.5
//               little-endian, or SM2 X || Y || C3 || C2)
// A PRIVATEKEYBLOB imported with a symmetric key as the unwrapping key carries its private part
// enciphered in ECB mode without padding (SM2: the 32 bytes of d; RSA: the bytes after the
// 8-byte header, a DER RSAPrivateKey or the body of a plain RSA PRIVATEKEYBLOB).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

namespace sigvale::platform {

using HCRYPTPROV = uintptr_t;
using HCRYPTKEY = uintptr_t;
using HCRYPTHASH = uintptr_t;

// Provider types.
inline constexpr DWORD PROV_RSA_FULL = 1;
inline constexpr DWORD PROV_RSA_AES = 24;

// CryptAcquireContextW flags.
inline constexpr DWORD CRYPT_VERIFYCONTEXT = 0xF0000000;
inline constexpr DWORD CRYPT_NEWKEYSET = 0x00000008;
inline constexpr DWORD CRYPT_DELETEKEYSET = 0x00000010;
inline constexpr DWORD CRYPT_MACHINE_KEYSET = 0x00000020;
inline constexpr DWORD CRYPT_SILENT = 0x00000040;
inline constexpr DWORD CRYPT_DEFAULT_CONTAINER_OPTIONAL = 0x00000080;

// Key specs and generation / import flags.
inline constexpr DWORD AT_KEYEXCHANGE = 1;
inline constexpr DWORD AT_SIGNATURE = 2;
inline constexpr DWORD CRYPT_EXPORTABLE = 0x00000001;
inline constexpr DWORD CRYPT_USER_PROTECTED = 0x00000002;

// Algorithm identifiers.
inline constexpr ALG_ID CALG_MD5 = 0x8003;
inline constexpr ALG_ID CALG_SHA1 = 0x8004;
inline constexpr ALG_ID CALG_SHA_256 = 0x800C;
inline constexpr ALG_ID CALG_SM3 = 0x8041;
inline constexpr ALG_ID CALG_RSA_SIGN = 0x2400;
inline constexpr ALG_ID CALG_RSA_KEYX = 0xA400;
inline constexpr ALG_ID CALG_SM2_SIGN = 0x3401;
inline constexpr ALG_ID CALG_SM2_KEYX = 0xB401;
inline constexpr ALG_ID CALG_SM2_OTHER1 = 0x1401;
inline constexpr ALG_ID CALG_SM2_OTHER2 = 0x7401;
inline constexpr ALG_ID CALG_AES_128 = 0x660E;
inline constexpr ALG_ID CALG_SM4 = 0x6620;

// Blob types.
inline constexpr BYTE SIMPLEBLOB = 0x1;
inline constexpr BYTE PUBLICKEYBLOB = 0x6;
inline constexpr BYTE PRIVATEKEYBLOB = 0x7;
inline constexpr BYTE CUR_BLOB_VERSION = 2;

// Parameters.
inline constexpr DWORD KP_ALGID = 7;
inline constexpr DWORD KP_KEYLEN = 9;
inline constexpr DWORD KP_CERTIFICATE = 26;
inline constexpr DWORD KP_KEYEXCHANGE_PIN = 32;
inline constexpr DWORD KP_SIGNATURE_PIN = 33;
inline constexpr DWORD HP_ALGID = 1;
inline constexpr DWORD HP_HASHVAL = 2;
inline constexpr DWORD HP_HASHSIZE = 4;
inline constexpr DWORD PP_ENUMCONTAINERS = 2;
inline constexpr DWORD PP_NAME = 4;
inline constexpr DWORD PP_CONTAINER = 6;
inline constexpr DWORD PP_PROVTYPE = 16;
inline constexpr DWORD PP_KEYEXCHANGE_PIN = 32;
inline constexpr DWORD PP_SIGNATURE_PIN = 33;
inline constexpr DWORD CRYPT_FIRST = 1;

// Last-error values.
inline constexpr DWORD NTE_BAD_UID = 0x80090001;
inline constexpr DWORD NTE_BAD_HASH = 0x80090002;
inline constexpr DWORD NTE_BAD_KEY = 0x80090003;
inline constexpr DWORD NTE_BAD_LEN = 0x80090004;
inline constexpr DWORD NTE_BAD_DATA = 0x80090005;
inline constexpr DWORD NTE_BAD_SIGNATURE = 0x80090006;
inline constexpr DWORD NTE_BAD_VER = 0x80090007;
inline constexpr DWORD NTE_BAD_ALGID = 0x80090008;
inline constexpr DWORD NTE_BAD_FLAGS = 0x80090009;
inline constexpr DWORD NTE_BAD_TYPE = 0x8009000A;
inline constexpr DWORD NTE_BAD_KEY_STATE = 0x8009000B;
inline constexpr DWORD NTE_BAD_HASH_STATE = 0x8009000C;
inline constexpr DWORD NTE_NO_KEY = 0x8009000D;
inline constexpr DWORD NTE_NO_MEMORY = 0x8009000E;
inline constexpr DWORD NTE_EXISTS = 0x8009000F;
inline constexpr DWORD NTE_PERM = 0x80090010;
inline constexpr DWORD NTE_NOT_FOUND = 0x80090011;
inline constexpr DWORD NTE_BAD_PROV_TYPE = 0x80090014;
inline constexpr DWORD NTE_BAD_KEYSET = 0x80090016;
inline constexpr DWORD NTE_PROV_TYPE_NOT_DEF = 0x80090017;
inline constexpr DWORD NTE_KEYSET_NOT_DEF = 0x80090019;
inline constexpr DWORD NTE_PROV_TYPE_NO_MATCH = 0x8009001B;
inline constexpr DWORD NTE_PROVIDER_DLL_FAIL = 0x8009001D;
inline constexpr DWORD NTE_BAD_KEYSET_PARAM = 0x8009001F;
inline constexpr DWORD NTE_FAIL = 0x80090020;
inline constexpr DWORD SCARD_W_WRONG_CHV = 0x8010006B;
inline constexpr DWORD SCARD_W_CARD_NOT_AUTHENTICATED = 0x8010006F;

// Encoding of CryptEncodeObject / CryptDecodeObject (structure types are numbers here).
inline constexpr uintptr_t RSA_CSP_PUBLICKEYBLOB = 19;
inline constexpr uintptr_t PKCS_RSA_PRIVATE_KEY = 43;

// Contexts. pszContainer null: the default container (or none with CRYPT_VERIFYCONTEXT);
// pszProvider null: the first registered provider of dwProvType. With CRYPT_DELETEKEYSET the
// container is deleted and *phProv is set to 0.
BOOL CryptAcquireContextW(HCRYPTPROV* phProv, const char16_t* pszContainer, const char16_t* pszProvider,
                          DWORD dwProvType, DWORD dwFlags);
BOOL CryptReleaseContext(HCRYPTPROV hProv, DWORD dwFlags);
// PP_NAME, PP_CONTAINER (NUL-terminated UTF-8 text), PP_PROVTYPE (DWORD), PP_ENUMCONTAINERS
// (one container name per call, UTF-8, CRYPT_FIRST restarts; ERROR_NO_MORE_ITEMS at the end).
BOOL CryptGetProvParam(HCRYPTPROV hProv, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen, DWORD dwFlags);
// PP_SIGNATURE_PIN / PP_KEYEXCHANGE_PIN: NUL-terminated PIN, checked against the provider's PIN
// when one is set (SCARD_W_WRONG_CHV when it differs).
BOOL CryptSetProvParam(HCRYPTPROV hProv, DWORD dwParam, const BYTE* pbData, DWORD dwFlags);

// Index enumeration of the registered providers (registry order). A damaged entry fails with
// NTE_FAIL for its index only; past the end ERROR_NO_MORE_ITEMS. *pcbProvName is in bytes.
BOOL CryptEnumProvidersW(DWORD dwIndex, DWORD* pdwReserved, DWORD dwFlags, DWORD* pdwProvType,
                         char16_t* pszProvName, DWORD* pcbProvName);

// Keys. dwFlags of CryptGenKey: bit length in the upper 16 bits (0: default), CRYPT_EXPORTABLE.
BOOL CryptGenKey(HCRYPTPROV hProv, ALG_ID Algid, DWORD dwFlags, HCRYPTKEY* phKey);
BOOL CryptGetUserKey(HCRYPTPROV hProv, DWORD dwKeySpec, HCRYPTKEY* phUserKey);
BOOL CryptDestroyKey(HCRYPTKEY hKey);
BOOL CryptExportKey(HCRYPTKEY hKey, HCRYPTKEY hExpKey, DWORD dwBlobType, DWORD dwFlags, BYTE* pbData,
                    DWORD* pdwDataLen);
BOOL CryptImportKey(HCRYPTPROV hProv, const BYTE* pbData, DWORD dwDataLen, HCRYPTKEY hPubKey, DWORD dwFlags,
                    HCRYPTKEY* phKey);
// KP_ALGID, KP_KEYLEN (DWORD), KP_CERTIFICATE (DER stored in the container).
BOOL CryptGetKeyParam(HCRYPTKEY hKey, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen, DWORD dwFlags);
BOOL CryptSetKeyParam(HCRYPTKEY hKey, DWORD dwParam, const BYTE* pbData, DWORD dwFlags);
// RSA: PKCS#1 v1.5, data little-endian in and out. SM2: X || Y || C3 || C2.
BOOL CryptEncrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, BYTE* pbData, DWORD* pdwDataLen,
                  DWORD dwBufLen);
BOOL CryptDecrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, BYTE* pbData, DWORD* pdwDataLen);

// Hashes: CALG_MD5, CALG_SHA1, CALG_SHA_256, CALG_SM3.
BOOL CryptCreateHash(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey, DWORD dwFlags, HCRYPTHASH* phHash);
BOOL CryptHashData(HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen, DWORD dwFlags);
BOOL CryptSetHashParam(HCRYPTHASH hHash, DWORD dwParam, const BYTE* pbData, DWORD dwFlags);
BOOL CryptGetHashParam(HCRYPTHASH hHash, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen, DWORD dwFlags);
BOOL CryptDestroyHash(HCRYPTHASH hHash);
// RSA: PKCS#1 v1.5 over the DigestInfo of the hash, little-endian. SM2: r || s over the hash value.
BOOL CryptSignHashW(HCRYPTHASH hHash, DWORD dwKeySpec, const char16_t* szDescription, DWORD dwFlags,
                    BYTE* pbSignature, DWORD* pdwSigLen);
BOOL CryptVerifySignatureW(HCRYPTHASH hHash, const BYTE* pbSignature, DWORD dwSigLen, HCRYPTKEY hPubKey,
                           const char16_t* szDescription, DWORD dwFlags);

BOOL CryptGenRandom(HCRYPTPROV hProv, DWORD dwLen, BYTE* pbBuffer);

// RSA_CSP_PUBLICKEYBLOB: pvStructInfo is an RSA PUBLICKEYBLOB, the result a DER RSAPublicKey.
BOOL CryptEncodeObject(DWORD dwCertEncodingType, uintptr_t lpszStructType, const void* pvStructInfo,
                       BYTE* pbEncoded, DWORD* pcbEncoded);
// PKCS_RSA_PRIVATE_KEY: DER RSAPrivateKey to an RSA PRIVATEKEYBLOB (alg CALG_RSA_KEYX).
// RSA_CSP_PUBLICKEYBLOB: DER RSAPublicKey to an RSA PUBLICKEYBLOB (alg CALG_RSA_KEYX).
BOOL CryptDecodeObject(DWORD dwCertEncodingType, uintptr_t lpszStructType, const BYTE* pbEncoded,
                       DWORD cbEncoded, DWORD dwFlags, void* pvStructInfo, DWORD* pcbStructInfo);

}  // namespace sigvale::platform
