// CertNameToStrW against the documented X.500 string rules, on names encoded here byte by byte.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/certname/CertName.h"
#include "platform/text/Utf.h"

namespace sigvale::platform {
namespace {

using Bytes = std::string;

// Builds a DER tag-length-value. Lengths under 0x80 take one byte, up to 0xFF the 0x81 form, and
// larger ones 0x82 with two big-endian bytes; a 200-byte content gives tag, 0x81, 0xC8.
Bytes tlv(unsigned char tag, const Bytes& content) {
  Bytes out(1, char(tag));
  const size_t n = content.size();
  if (n < 0x80) {
    out.push_back(char(n));
  } else if (n < 0x100) {
    out += "\x81";
    out.push_back(char(n));
  } else {
    out += "\x82";
    out.push_back(char(n >> 8));
    out.push_back(char(n & 0xFF));
  }
  return out + content;
}

// Encodes dotted text as a DER OBJECT IDENTIFIER. The first two arcs merge as first*40+second, and
// every arc is written in base 128 with the high bit set on all but its last byte.
Bytes oid(const std::string& dotted) {
  std::vector<unsigned long long> arcs;
  std::stringstream ss(dotted);
  for (std::string part; std::getline(ss, part, '.');) arcs.push_back(std::stoull(part));
  Bytes body;
  // Groups are collected lowest first and then reversed: 840 gives 72, then 6|0x80, written out as
  // 0x86 0x48.
  auto base128 = [&](unsigned long long v) {
    Bytes rev;
    do {
      rev.push_back(char((v & 0x7F) | (rev.empty() ? 0 : 0x80)));
      v >>= 7;
    } while (v);
    body.append(rev.rbegin(), rev.rend());
  };
  base128(arcs[0] * 40 + arcs[1]);
  for (size_t i = 2; i < arcs.size(); ++i) base128(arcs[i]);
  return tlv(0x06, body);
}

// One attribute: a SEQUENCE of the OID and the value under the given tag.
Bytes atv(const std::string& dotted, unsigned char valueTag, const Bytes& value) {
  return tlv(0x30, oid(dotted) + tlv(valueTag, value));
}
Bytes rdn(const Bytes& atvs) { return tlv(0x31, atvs); }
Bytes name(const Bytes& rdns) { return tlv(0x30, rdns); }
// 0x13 is the PrintableString tag.
Bytes printable(const std::string& dotted, const std::string& v) { return rdn(atv(dotted, 0x13, v)); }

// Asks for the size with a null buffer, then fills a buffer of exactly that size. It checks that
// the same count comes back with the terminator last, then drops it. The '?' fill would expose any
// character left unwritten.
std::u16string render(const Bytes& der, uint32_t type = CERT_X500_NAME_STR) {
  CERT_NAME_BLOB blob{uint32_t(der.size()), reinterpret_cast<const unsigned char*>(der.data())};
  const uint32_t enc = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
  const uint32_t need = CertNameToStrW(enc, &blob, type, nullptr, 0);
  std::u16string out(need, u'?');
  EXPECT_EQ(CertNameToStrW(enc, &blob, type, out.data(), need), need);
  EXPECT_EQ(out.back(), u'\0');
  out.pop_back();
  return out;
}

std::string u8(const std::u16string& s) { return text::toU8(s); }

TEST(CertNameToStrW, KeysOfTheX500TableAndOidPrefixForOthers) {
  const struct {
    const char* oid;
    const char* key;
  } rows[] = {
      {"2.5.4.3", "CN"}, {"2.5.4.7", "L"}, {"2.5.4.10", "O"}, {"2.5.4.11", "OU"},
      {"1.2.840.113549.1.9.1", "E"}, {"2.5.4.6", "C"}, {"2.5.4.8", "S"}, {"2.5.4.9", "STREET"},
      {"2.5.4.12", "T"}, {"2.5.4.42", "G"}, {"2.5.4.43", "I"}, {"2.5.4.4", "SN"},
      {"2.5.4.5", "SERIALNUMBER"}, {"0.9.2342.19200300.100.1.25", "DC"}, {"2.5.4.13", "Description"},
      {"2.5.4.17", "PostalCode"}, {"2.5.4.18", "POBox"}, {"2.5.4.20", "Phone"},
      {"1.2.3.4", "OID.1.2.3.4"}, {"2.5.4.15", "OID.2.5.4.15"},
      {"1.3.6.1.4.1.311.60.2.1.3", "OID.1.3.6.1.4.1.311.60.2.1.3"},
  };
  for (const auto& row : rows) {
    // Each attribute type is rendered alone as key=v; types without a key show OID. plus the
    // dotted form.
    EXPECT_EQ(u8(render(name(printable(row.oid, "v")))), std::string(row.key) + "=v") << row.oid;
  }
}

TEST(CertNameToStrW, EncodedOrderCommaSeparatedAndPlusInsideAnRdn) {
  // The third RDN holds two attributes, which are rendered joined by a plus.
  const Bytes der = name(printable("2.5.4.6", "CN") + printable("2.5.4.10", "Acme") +
                         rdn(atv("2.5.4.3", 0x0C, "Kim") + atv("2.5.4.12", 0x0C, "Programmer")));
  EXPECT_EQ(u8(render(der)), "C=CN, O=Acme, CN=Kim + T=Programmer");
  // The reverse flag flips the order of the RDNs but not the order of attributes inside one.
  EXPECT_EQ(u8(render(der, CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG)), "CN=Kim + T=Programmer, O=Acme, C=CN");
  EXPECT_EQ(u8(render(der, CERT_X500_NAME_STR | CERT_NAME_STR_SEMICOLON_FLAG)), "C=CN; O=Acme; CN=Kim + T=Programmer");
  EXPECT_EQ(u8(render(der, CERT_X500_NAME_STR | CERT_NAME_STR_CRLF_FLAG)), "C=CN\r\nO=Acme\r\nCN=Kim + T=Programmer");
  EXPECT_EQ(u8(render(der, CERT_X500_NAME_STR | CERT_NAME_STR_NO_PLUS_FLAG)), "C=CN, O=Acme, CN=Kim T=Programmer");
  EXPECT_EQ(u8(render(der, CERT_OID_NAME_STR)), "2.5.4.6=CN, 2.5.4.10=Acme, 2.5.4.3=Kim + 2.5.4.12=Programmer");
  // The simple form drops the keys and keeps only the values and separators.
  EXPECT_EQ(u8(render(der, CERT_SIMPLE_NAME_STR)), "CN, Acme, Kim + Programmer");
}

TEST(CertNameToStrW, QuotingRules) {
  const struct {
    std::string value;
    std::string shown;
  } rows[] = {
      {"plain", "plain"},
      {"two  spaces inside", "two  spaces inside"},
      {"", "\"\""},
      {" lead", "\" lead\""},
      {"trail ", "\"trail \""},
      {"tab\t", "\"tab\t\""},
      {"a,b", "\"a,b\""},
      {"a+b", "\"a+b\""},
      {"a=b", "\"a=b\""},
      {"a\nb", "\"a\nb\""},
      {"a<b", "\"a<b\""},
      {"a>b", "\"a>b\""},
      {"#a", "\"#a\""},
      {"a;b", "\"a;b\""},
      {"Joe \"Cool\"", "\"Joe \"\"Cool\"\"\""},
      {"back\\slash", "back\\slash"},
  };
  for (const auto& row : rows) {
    // Every value goes under CN as a UTF8String. It is quoted when empty, when it has leading or
    // trailing white space, or when it contains a separator character, and inner quotes are
    // doubled.
    EXPECT_EQ(u8(render(name(rdn(atv("2.5.4.3", 0x0C, row.value))))), "CN=" + row.shown) << row.value;
  }
  const Bytes comma = name(rdn(atv("2.5.4.3", 0x0C, "a,b")));
  // With quoting turned off, the comma passes through bare.
  EXPECT_EQ(u8(render(comma, CERT_X500_NAME_STR | CERT_NAME_STR_NO_QUOTING_FLAG)), "CN=a,b");
}

TEST(CertNameToStrW, StringTypesAndHexForOthers) {
  // BMPString: U+4E2D U+6587 (big-endian UTF-16).
  EXPECT_EQ(render(name(rdn(atv("2.5.4.3", 0x1E, Bytes("\x4E\x2D\x65\x87", 4))))), u"CN=\u4E2D\u6587");
  // UniversalString: U+1F600 becomes a surrogate pair.
  EXPECT_EQ(render(name(rdn(atv("2.5.4.3", 0x1C, Bytes("\0\x01\xF6\x00", 4))))), u"CN=\U0001F600");
  // UTF8String.
  EXPECT_EQ(render(name(rdn(atv("2.5.4.10", 0x0C, "\xE6\xB5\x8B")))), u"O=\u6D4B");
  // Teletex: UTF-8 when it is, else 8-bit characters.
  EXPECT_EQ(render(name(rdn(atv("2.5.4.7", 0x14, "\xC3\xA9")))), u"L=\u00E9");
  // Bytes that are not valid UTF-8 are taken one character each, so 0xE9 becomes U+00E9.
  EXPECT_EQ(render(name(rdn(atv("2.5.4.7", 0x14, "caf\xE9")))), u"L=caf\u00E9");
  // IA5String (email).
  EXPECT_EQ(u8(render(name(rdn(atv("1.2.840.113549.1.9.1", 0x16, "a@b.c"))))), "E=a@b.c");
  // Octet string: its content octets in hex, not quoted despite the '#'.
  EXPECT_EQ(u8(render(name(rdn(atv("1.2.3.4", 0x04, "\x0A\x56\xCF"))))), "OID.1.2.3.4=#0A56CF");
  // Any other type: the whole encoded value in hex.
  EXPECT_EQ(u8(render(name(rdn(atv("1.2.3.4", 0x02, "\x2A"))))), "OID.1.2.3.4=#02012A");
}

TEST(CertNameToStrW, SizeQueryAndTruncation) {
  const Bytes der = name(printable("2.5.4.3", "Alice"));
  CERT_NAME_BLOB blob{uint32_t(der.size()), reinterpret_cast<const unsigned char*>(der.data())};
  EXPECT_EQ(CertNameToStrW(X509_ASN_ENCODING, &blob, CERT_X500_NAME_STR, nullptr, 0), 9u);  // "CN=Alice" + 0
  char16_t buf[5];
  // With room for 5, four characters and a terminator are written, and the return is the buffer
  // size rather than the full 9.
  EXPECT_EQ(CertNameToStrW(X509_ASN_ENCODING, &blob, CERT_X500_NAME_STR, buf, 5), 5u);
  EXPECT_EQ(std::u16string(buf), u"CN=A");
  char16_t untouched[2] = {u'x', u'y'};
  // A size of zero with a non-null buffer is only a size query and writes nothing.
  EXPECT_EQ(CertNameToStrW(X509_ASN_ENCODING, &blob, CERT_X500_NAME_STR, untouched, 0), 9u);
  EXPECT_EQ(untouched[0], u'x');
}

TEST(CertNameToStrW, EmptyAndUndecodableNamesRenderEmpty) {
  const Bytes good = name(printable("2.5.4.3", "Alice"));
  const std::vector<Bytes> bad = {
      Bytes(),                                       // nothing
      Bytes("\x30\x00", 2),                          // name without attributes
      good.substr(0, good.size() - 1),               // truncated
      good + Bytes(1, 0),                            // trailing byte
      "\x31" + good.substr(1),                       // SET where the SEQUENCE belongs
      name(rdn("")),                                 // empty RDN
      name(rdn(tlv(0x30, oid("2.5.4.3")))),          // attribute without value
      name(rdn(tlv(0x30, tlv(0x02, "\x01") + tlv(0x13, "x")))),  // type not an OID
      name(rdn(atv("2.5.4.3", 0x1E, Bytes(3, 0x41)))), // BMPString of odd length
      name(rdn(atv("2.5.4.3", 0x0C, "\xFF"))),       // UTF8String that is not UTF-8
      Bytes("\x30\x84\xFF\xFF\xFF\xFF", 6),          // length far beyond the data
      Bytes("\x30\x85\x01\x01\x01\x01\x01", 7),      // length of five bytes
  };
  for (const Bytes& der : bad) {
    // Every malformed input yields just the terminator, so render returns an empty string.
    EXPECT_EQ(render(der), u"") << der.size();
  }
  CERT_NAME_BLOB blob{uint32_t(good.size()), reinterpret_cast<const unsigned char*>(good.data())};
  char16_t buf[16];
  // A null blob also yields a lone terminator, written into buf.
  EXPECT_EQ(CertNameToStrW(X509_ASN_ENCODING, nullptr, CERT_X500_NAME_STR, buf, 16), 1u);
  EXPECT_EQ(buf[0], u'\0');
  EXPECT_EQ(CertNameToStrW(X509_ASN_ENCODING, &blob, 7, buf, 16), 1u);  // unknown string type
}

}  // namespace
}  // namespace sigvale::platform
