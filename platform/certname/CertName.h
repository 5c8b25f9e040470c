#pragma once
// CertNameToStrW stand-in: renders a DER-encoded X.509 Name as a string the way the platform
// documents it (RFC 1779 style with the platform's deviations).
//
// Only these facts decide the rendering:
// - RDNs in encoded order (CERT_NAME_STR_REVERSE_FLAG reverses them), separated by ", ";
//   attributes inside one RDN separated by " + ".
// - CERT_X500_NAME_STR labels an attribute with its X.500 key (CN, L, O, OU, E, C, S, STREET, T,
//   G, I, SN, SERIALNUMBER, DC, Description, PostalCode, POBox, Phone), others as "OID.<dotted>";
//   CERT_OID_NAME_STR uses the dotted OID; CERT_SIMPLE_NAME_STR drops the label.
// - A value is quoted with '"' when it is empty, has leading or trailing white space, or holds
//   one of , + = " newline < > # ;  and an embedded '"' is doubled.
// - Octet strings and values of non-string types are written as '#' and upper-case hex.
// - Teletex values are read as UTF-8 first and as 8-bit characters when that fails.
#include <cstdint>

namespace sigvale::platform {

inline constexpr uint32_t X509_ASN_ENCODING = 0x00000001;
inline constexpr uint32_t PKCS_7_ASN_ENCODING = 0x00010000;

inline constexpr uint32_t CERT_SIMPLE_NAME_STR = 1;
inline constexpr uint32_t CERT_OID_NAME_STR = 2;
inline constexpr uint32_t CERT_X500_NAME_STR = 3;

inline constexpr uint32_t CERT_NAME_STR_SEMICOLON_FLAG = 0x40000000;
inline constexpr uint32_t CERT_NAME_STR_NO_PLUS_FLAG = 0x20000000;
inline constexpr uint32_t CERT_NAME_STR_NO_QUOTING_FLAG = 0x10000000;
inline constexpr uint32_t CERT_NAME_STR_CRLF_FLAG = 0x08000000;
inline constexpr uint32_t CERT_NAME_STR_REVERSE_FLAG = 0x02000000;

struct CERT_NAME_BLOB {
  uint32_t cbData;
  const unsigned char* pbData;
};

// Returns the number of UTF-16 units written including the terminating zero. With no buffer
// (psz null or csz 0) returns the size the full string needs. A buffer that is too small receives
// the truncated string, still terminated. A name that does not decode renders as the empty string
// (result 1).
uint32_t CertNameToStrW(uint32_t dwCertEncodingType, const CERT_NAME_BLOB* pName, uint32_t dwStrType,
                        char16_t* psz, uint32_t csz);

}  // namespace sigvale::platform
