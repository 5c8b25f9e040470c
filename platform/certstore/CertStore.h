#pragma once
// The system certificate stores (crypt32 stand-in). A store of the current user lives in the
// user hive under Software\Microsoft\SystemCertificates\<store>\Certificates, one subkey per
// certificate named by the upper-case hexadecimal SHA-1 thumbprint, whose "Blob" value holds the
// certificate and its properties (elements {property id, 1, length, bytes}, little-endian, the
// certificate itself as property 32). Stores of the local machine live in the machine hive the
// same way.
//
// Calls follow the platform's semantics: failures return FALSE or null and set the last error
// (GetLastError); contexts are reference counted (CertDuplicateCertificateContext /
// CertFreeCertificateContext); CertEnumCertificatesInStore frees the context it is given and walks
// a snapshot taken at its first call, in thumbprint order.
#include <cstdint>

#include "platform/win/WinTypes.h"

namespace sigvale::platform {

struct CertStoreHandle;
using HCERTSTORE = CertStoreHandle*;

struct CERT_CONTEXT {
  DWORD dwCertEncodingType;
  BYTE* pbCertEncoded;
  DWORD cbCertEncoded;
  void* pCertInfo;  // not provided here (always null): parse pbCertEncoded instead
  HCERTSTORE hCertStore;
};
using PCCERT_CONTEXT = const CERT_CONTEXT*;

struct CRYPT_DATA_BLOB {
  DWORD cbData;
  BYTE* pbData;
};

struct CRYPT_KEY_PROV_PARAM {
  DWORD dwParam;
  BYTE* pbData;
  DWORD cbData;
  DWORD dwFlags;
};

struct CRYPT_KEY_PROV_INFO {
  char16_t* pwszContainerName;
  char16_t* pwszProvName;
  DWORD dwProvType;
  DWORD dwFlags;
  DWORD cProvParam;  // provider parameters are not kept: stored as none
  CRYPT_KEY_PROV_PARAM* rgProvParam;
  DWORD dwKeySpec;
};

// Encodings.
inline constexpr DWORD X509_ASN_ENCODING = 0x00000001;
inline constexpr DWORD PKCS_7_ASN_ENCODING = 0x00010000;

// Store providers and open flags.
inline constexpr uintptr_t CERT_STORE_PROV_SYSTEM_W = 10;
inline constexpr DWORD CERT_STORE_CREATE_NEW_FLAG = 0x2000;
inline constexpr DWORD CERT_STORE_OPEN_EXISTING_FLAG = 0x4000;
inline constexpr DWORD CERT_STORE_READONLY_FLAG = 0x8000;
inline constexpr DWORD CERT_SYSTEM_STORE_CURRENT_USER = 0x10000;
inline constexpr DWORD CERT_SYSTEM_STORE_LOCAL_MACHINE = 0x20000;

// Add dispositions.
inline constexpr DWORD CERT_STORE_ADD_NEW = 1;
inline constexpr DWORD CERT_STORE_ADD_USE_EXISTING = 2;
inline constexpr DWORD CERT_STORE_ADD_REPLACE_EXISTING = 3;
inline constexpr DWORD CERT_STORE_ADD_ALWAYS = 4;  // one copy per thumbprint: acts as replace
inline constexpr DWORD CERT_STORE_ADD_REPLACE_EXISTING_INHERIT_PROPERTIES = 5;

// Property identifiers.
inline constexpr DWORD CERT_KEY_PROV_INFO_PROP_ID = 2;
inline constexpr DWORD CERT_SHA1_HASH_PROP_ID = 3;  // computed, read-only
inline constexpr DWORD CERT_FRIENDLY_NAME_PROP_ID = 11;
inline constexpr DWORD CERT_CERT_PROP_ID = 32;      // the encoded certificate (in the blob)

// Property setting flags.
inline constexpr DWORD CERT_STORE_NO_CRYPT_RELEASE_FLAG = 0x1;

inline constexpr DWORD CERT_CLOSE_STORE_FORCE_FLAG = 0x1;

// Last-error values of this layer.
inline constexpr DWORD E_ACCESSDENIED = 0x80070005;
inline constexpr DWORD E_INVALIDARG = 0x80070057;
inline constexpr DWORD CRYPT_E_NOT_FOUND = 0x80092004;
inline constexpr DWORD CRYPT_E_EXISTS = 0x80092005;
inline constexpr DWORD CRYPT_E_ASN1_BADTAG = 0x8009310B;

// pvPara is the store name (NUL-terminated UTF-16). Location flag CERT_SYSTEM_STORE_CURRENT_USER
// or _LOCAL_MACHINE is required. A writable open creates a missing store; a read-only open of a
// missing store gives an empty store; CERT_STORE_OPEN_EXISTING_FLAG makes a missing store fail
// with ERROR_FILE_NOT_FOUND.
HCERTSTORE CertOpenStore(uintptr_t storeProvider, DWORD encodingType, uintptr_t hCryptProv, DWORD flags,
                         const void* pvPara);
BOOL CertCloseStore(HCERTSTORE store, DWORD flags);

PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE store, PCCERT_CONTEXT previous);

// A context outside any store from DER bytes (CRYPT_E_ASN1_BADTAG when they are no certificate).
PCCERT_CONTEXT CertCreateCertificateContext(DWORD encodingType, const BYTE* encoded, DWORD size);
PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT ctx);
BOOL CertFreeCertificateContext(PCCERT_CONTEXT ctx);

// Two-call size query (pv null gives the size). CERT_KEY_PROV_INFO_PROP_ID fills a
// CRYPT_KEY_PROV_INFO whose strings follow it in the same buffer; other properties are raw bytes.
// A missing property gives CRYPT_E_NOT_FOUND.
BOOL CertGetCertificateContextProperty(PCCERT_CONTEXT ctx, DWORD propId, void* pv, DWORD* pcb);
// pvData: CRYPT_KEY_PROV_INFO* for CERT_KEY_PROV_INFO_PROP_ID, CRYPT_DATA_BLOB* otherwise; null
// removes the property. A context of a writable store is changed in the store too, atomically.
BOOL CertSetCertificateContextProperty(PCCERT_CONTEXT ctx, DWORD propId, DWORD flags, const void* pvData);
// Property ids the context carries, in ascending order; 0 after the last (CertEnumCertificateContextProperties).
DWORD CertEnumCertificateContextProperties(PCCERT_CONTEXT ctx, DWORD previousPropId);

BOOL CertAddCertificateContextToStore(HCERTSTORE store, PCCERT_CONTEXT ctx, DWORD disposition,
                                      PCCERT_CONTEXT* storeContext);
BOOL CertAddEncodedCertificateToStore(HCERTSTORE store, DWORD encodingType, const BYTE* encoded, DWORD size,
                                      DWORD disposition, PCCERT_CONTEXT* storeContext);
// Always frees ctx, also on failure.
BOOL CertDeleteCertificateFromStore(PCCERT_CONTEXT ctx);

// The store's context with this SHA-1 thumbprint (20 bytes), or null (CRYPT_E_NOT_FOUND).
PCCERT_CONTEXT CertFindCertificateByThumbprint(HCERTSTORE store, const BYTE thumbprint[20]);

}  // namespace sigvale::platform
