/*
 * Turns one requested piece of an X.509 certificate into UTF-16 text. certInfoText first maps
 * issuer and subject attribute types through nameAttribute, then switches on the other type
 * numbers to helpers for names, dates, the public key or extensions. The extension helpers find an
 * extension by its dotted OID through extensionOctets. They then Base64 its raw content, decode it
 * further, or map its bits and OIDs to names. A missing value, a decode failure or an unknown type
 * yields the empty text.
 */
#include "core/token/CertInfoText.h"

#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <string_view>

#include "core/gateway/Base64.h"
#include "core/gateway/ResultCodes.h"
#include "core/pki/AlgorithmCodes.h"
#include "core/pki/DistinguishedName.h"
#include "core/pki/OsslPtr.h"
#include "platform/text/Utf.h"

namespace sigvale {

namespace {

std::u16string b64Text(const unsigned char* p, size_t n) {
  // A zero length skips the encoder and returns the empty text directly.
  return n == 0 ? std::u16string() : text::toU16(b64Encode(p, n));
}

// The content octets of the first extension whose dotted OID is exactly oid; null when absent.
const ASN1_OCTET_STRING* extensionOctets(const Cert& cert, std::string_view oid) {
  const X509* x = cert.x509();
  for (int i = 0; i < X509_get_ext_count(x); ++i) {
    X509_EXTENSION* ext = X509_get_ext(x, i);
    char text[128] = {0};
    // With its last argument set to 1, OBJ_obj2txt writes the numeric dotted form rather than a
    // name, so matching is against dotted OIDs. An OID that cannot be written is skipped.
    if (OBJ_obj2txt(text, sizeof text, X509_EXTENSION_get_object(ext), 1) <= 0) continue;
    if (oid == text) return X509_EXTENSION_get_data(ext);
  }
  return nullptr;
}

std::u16string extensionB64(const Cert& cert, std::string_view oid) {
  const ASN1_OCTET_STRING* v = extensionOctets(cert, oid);
  return v ? b64Text(ASN1_STRING_get0_data(v), static_cast<size_t>(ASN1_STRING_length(v))) : std::u16string();
}

// The value is itself an Extension; of its inner octets the tag and one-byte length are dropped.
std::u16string wrappedExtensionB64(const Cert& cert, std::string_view oid) {
  const ASN1_OCTET_STRING* v = extensionOctets(cert, oid);
  if (!v) return {};
  const unsigned char* p = ASN1_STRING_get0_data(v);
  // d2i advances p, which is why a local copy is passed. Once decoded, the inner extension is
  // freed before returning.
  X509_EXTENSION* inner = d2i_X509_EXTENSION(nullptr, &p, ASN1_STRING_length(v));
  if (!inner) return {};
  const ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(inner);
  const int len = ASN1_STRING_length(data);
  // Content of two bytes or fewer gives the empty text rather than a negative length.
  std::u16string out = len > 2 ? b64Text(ASN1_STRING_get0_data(data) + 2, static_cast<size_t>(len - 2)) : u"";
  X509_EXTENSION_free(inner);
  return out;
}

std::u16string extensionListB64(const Cert& cert) {
  const STACK_OF(X509_EXTENSION)* exts = X509_get0_extensions(cert.x509());
  if (!exts || sk_X509_EXTENSION_num(exts) == 0) return {};
  unsigned char* der = nullptr;
  // With der null, i2d allocates the output buffer itself, which is why it is later released with
  // OPENSSL_free.
  const int len = i2d_X509_EXTENSIONS(const_cast<STACK_OF(X509_EXTENSION)*>(exts), &der);
  if (len <= 0) return {};
  std::u16string out = b64Text(der, static_cast<size_t>(len));
  OPENSSL_free(der);
  return out;
}

// Key usage as 16 bits: the first content byte as 0x80..0x01, decipherOnly as 0x8000.
uint32_t keyUsageBits(const Cert& cert) {
  const ASN1_OCTET_STRING* v = extensionOctets(cert, "2.5.29.15");
  if (!v) return 0;
  const unsigned char* p = ASN1_STRING_get0_data(v);
  ASN1_BIT_STRING* bits = d2i_ASN1_BIT_STRING(nullptr, &p, ASN1_STRING_length(v));
  if (!bits) return 0;
  const int n = ASN1_STRING_length(bits);
  const unsigned char* b = ASN1_STRING_get0_data(bits);
  // The bit string data starts after the unused-bits octet, so b[0] holds the first eight usage
  // bits. For example, digitalSignature and keyCertSign together give 0x84.
  uint32_t value = n >= 1 ? b[0] : 0;
  // Only the top bit of the second byte, the ninth usage bit, is kept, and it is moved to 0x8000.
  if (n >= 2 && (b[1] & 0x80)) value |= 0x8000;
  ASN1_BIT_STRING_free(bits);
  return value;
}

std::u16string keyUsageNames(const Cert& cert) {
  static constexpr struct {
    uint32_t bit;
    const char16_t* name;
  } kNames[] = {{0x80, u"digitalSignature||"}, {0x40, u"nonRepudiation||"}, {0x20, u"keyEncipherment||"},
                {0x10, u"dataEncipherment||"}, {0x08, u"keyAgreement||"},   {0x04, u"keyCertSign||"},
                {0x02, u"cRLSign||"},          {0x01, u"encipherOnly||"},   {0x8000, u"decipherOnly||"}};
  const uint32_t usage = keyUsageBits(cert);
  std::u16string out;
  for (const auto& n : kNames) {
    // Each name carries its own "||" separator, so usage 0x84 yields
    // "digitalSignature||keyCertSign||".
    if (usage & n.bit) out += n.name;
  }
  // Bit 0x40 therefore produces two names: nonRepudiation in table order and contentCommitment at
  // the end.
  if (usage & 0x40) out += u"contentCommitment||";
  return out;
}

std::u16string extKeyUsageNames(const Cert& cert) {
  static constexpr struct {
    std::u16string_view oid;
    const char16_t* name;
  } kNames[] = {{u"1.3.6.1.5.5.7.3.1", u"serverAuth"},   {u"1.3.6.1.5.5.7.3.2", u"clientAuth"},
                {u"1.3.6.1.5.5.7.3.3", u"codeSigning"},  {u"1.3.6.1.5.5.7.3.4", u"emailProtection"},
                {u"1.3.6.1.5.5.7.3.5", u"ipsecEndSystem"}, {u"1.3.6.1.5.5.7.3.6", u"ipsecTunnel"},
                {u"1.3.6.1.5.5.7.3.7", u"ipsecUser"},    {u"1.3.6.1.5.5.7.3.8", u"timeStamping"},
                {u"1.3.6.1.5.5.7.3.9", u"OCSPSigning"},  {u"1.3.6.1.5.5.7.3.10", u"dvcs"},
                {u"1.3.6.1.5.5.7.3.11", u"sbgpCertAAServerAuth"}, {u"1.3.6.1.5.5.7.3.12", u"scvpResponder"},
                {u"1.3.6.1.5.5.7.3.13", u"eapOverPPP"},  {u"1.3.6.1.5.5.7.3.14", u"eapOverLAN"},
                {u"1.3.6.1.5.5.7.3.15", u"scvpServer"},  {u"1.3.6.1.5.5.7.3.16", u"scvpClient"},
                {u"1.3.6.1.5.5.7.3.17", u"ipsecIKE"},    {u"1.3.6.1.5.5.7.3.18", u"capwapAC"},
                {u"1.3.6.1.5.5.7.3.19", u"capwapWTP"},   {u"1.3.6.1.4.1.311.20.2.2", u"smartcardlogon"}};
  std::vector<std::u16string> oids;
  cert.getExtKeyUsage(oids);
  std::u16string out;
  // Names follow the certificate's own OID order, unknown OIDs add nothing, and the names are
  // joined with no separator.
  for (const std::u16string& oid : oids) {
    for (const auto& n : kNames) {
      if (n.oid == oid) out += n.name;
    }
  }
  return out;
}

// Local date and time of an instant, "%04d/%02d/%02d %02d:%02d:%02d".
std::u16string localTimeText(int64_t epoch) {
  const time_t t = static_cast<time_t>(epoch);
  std::tm tm{};
  // localtime_r converts to the local time zone; a time it cannot convert gives the empty text.
  if (!localtime_r(&t, &tm)) return {};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text::toU16(buf);
}

std::u16string signAlgName(uint32_t alg) {
  switch (alg) {
    // Only these three codes from getSignAlg have a name; any other code answers empty.
    case 0x51: return u"SM3withSM2";
    case 0x62: return u"SHA1withRSA";
    case 0x63: return u"SHA256withRSA";
    default: return {};
  }
}

std::u16string publicKeyB64(const Cert& cert) {
  std::unique_ptr<IPublicKey> key = cert.getPublicKey();
  BinData encoding;
  // A certificate whose key cannot be built or encoded answers empty.
  if (!key || key->getEncode(encoding) != rc::kOk) return {};
  return b64Text(encoding.buf(), encoding.len());
}

std::u16string nameValue(const Cert& cert, bool issuer, int32_t nid) {
  DistinguishedName name;
  if ((issuer ? cert.getIssuer(name) : cert.getSubject(name)) != rc::kOk) return {};
  // When the name holds several values for the attribute, only the first one (index 0) is
  // returned.
  return name.getValue(nid, 0);
}

std::u16string nameText(const Cert& cert, bool issuer) {
  DistinguishedName name;
  if ((issuer ? cert.getIssuer(name) : cert.getSubject(name)) != rc::kOk) return {};
  return name.getDnLabellingUnknown(u"UNDEF");
}

// Attribute numbers of the issuer (types 4 to 16) and subject (19 to 25) values.
int32_t nameAttribute(uint32_t type) {
  // For example, type 8 gives the issuer common name and 23 the subject's. Every other type
  // returns 0 and is left to the switch in certInfoText, so types 10 to 15 end as empty text.
  switch (type) {
    case 4: case 19: return kNidCountryName;
    case 5: case 20: return kNidOrganizationName;
    case 6: case 21: return kNidOrganizationalUnitName;
    case 7: case 22: return kNidStateOrProvinceName;
    case 8: case 23: return kNidCommonName;
    case 9: case 24: return kNidLocalityName;
    case 16: case 25: return kNidEmailAddress;
    default: return 0;
  }
}

}  // namespace

std::u16string certInfoText(const Cert& cert, uint32_t type) {
  if (cert.empty()) return {};
  // A nonzero attribute number means a name field: types below 19 read the issuer and the rest
  // read the subject.
  if (const int32_t nid = nameAttribute(type)) return nameValue(cert, type < 19, nid);
  std::u16string out;
  switch (type) {
    case 1: return text::toU16(std::to_string(cert.getVersion()));
    case 2: cert.getSN(out); return out;
    case 3: return signAlgName(cert.getSignAlg());
    // Both validity bounds are rendered in the local time zone by localTimeText.
    case 17: return localTimeText(cert.getNotBefore());
    case 18: return localTimeText(cert.getNotAfter());
    case 32: return nameText(cert, true);
    case 33: return nameText(cert, false);
    case 34: return publicKeyB64(cert);
    case 35: return extensionListB64(cert);
    case 36: return extensionB64(cert, "2.5.29.35");
    case 37: return extensionB64(cert, "2.5.29.14");
    case 38: return keyUsageNames(cert);
    case 40: return extensionB64(cert, "2.5.29.32");
    case 48: return extensionB64(cert, "2.5.29.19");
    case 50: return extKeyUsageNames(cert);
    case 51: cert.getCrlUrl(out); return out;
    // These extensions wrap another Extension, so the helper answers the inner value with its
    // first two bytes dropped.
    case 53: return wrappedExtensionB64(cert, "1.2.156.112646.8");
    case 54: return wrappedExtensionB64(cert, "1.2.156.10260.4.1.1");
    case 55: return wrappedExtensionB64(cert, "1.2.156.10260.4.1.2");
    case 56: return wrappedExtensionB64(cert, "1.2.156.10260.4.1.3");
    case 57: return wrappedExtensionB64(cert, "1.2.156.10260.4.1.4");
    case 64: return wrappedExtensionB64(cert, "1.2.156.10260.4.1.5");
    default: return {};
  }
}

}  // namespace sigvale
