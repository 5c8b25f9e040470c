// Edge cases of the certificate model built through the OpenSSL API, the time conversion, the SM
// identifiers, the key-location JSON, and undecodable input.
#include <gtest/gtest.h>
#include <openssl/objects.h>

#include <cstdlib>
#include <ctime>

#include "core/gateway/ResultCodes.h"
#include "core/pki/AlgorithmCodes.h"
#include "core/pki/CertJson.h"
#include "core/pki/CertTime.h"
#include "core/gateway/SmOids.h"
#include "tests/pki/CertBuilder.h"
#include "tests/pki/CertFixture.h"

namespace sigvale::test {
namespace {

// Parses DER into a Cert and logs a non-zero init result as a test failure without stopping, so
// the caller still gets an object to query, which is empty when parsing failed.
Cert parse(const std::string& der) {
  Cert c;
  EXPECT_EQ(c.init(reinterpret_cast<const unsigned char*>(der.data()), der.size()), 0u);
  return c;
}

// Renders the certificate without its base64 member and keeps the JSON from the "extension" key to
// the end. Comparisons therefore see only the extension array and the closing brace of the object.
std::string extensionJson(const Cert& c) {
  const std::string json = jsonOf([&](JsonWriter& w) { writeCertInfo(w, c, false); });
  return json.substr(json.find(R"("extension":)"));
}

// Serials are shown as upper-case hex with two digits per byte and the leading zero kept (0x0102
// gives "0102"). Zero is shown as a single "0". A negative value is a minus sign before the digits
// of its magnitude, so -5 gives "-05".
TEST(CertEdge, SerialNumbers) {
  const struct {
    long serial;
    std::u16string shown;
  } rows[] = {{0, u"0"}, {0xA1, u"A1"}, {0x0102, u"0102"}, {-5, u"-05"}, {0x7FFF, u"7FFF"}};
  for (const auto& row : rows) {
    std::u16string sn;
    EXPECT_EQ(parse(CertBuilder().serial(row.serial).der()).getSN(sn), 0u);
    EXPECT_EQ(sn, row.shown) << row.serial;
  }
}

// Parsed certificates are shared between equal inputs; each input still gets its own parse, and
// bytes that only begin like a recently parsed certificate are no certificate.
TEST(CertEdge, RepeatedParsesOfManyCertificates) {
  std::vector<std::string> ders;
  // Builds twelve certificates that differ only in serial (1 to 12) and parses each one twice, so
  // the second round meets inputs that were already parsed.
  for (long serial = 1; serial <= 12; ++serial) ders.push_back(CertBuilder().serial(serial).der());
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < ders.size(); ++i) {
      const Cert c = parse(ders[i]);
      std::u16string sn;
      ASSERT_EQ(c.getSN(sn), 0u);
      // Serial i+1 fits in one byte, so its text is "0" followed by one hex digit; for example, i
      // = 9 picks 'A' and expects "0A".
      EXPECT_EQ(sn, std::u16string(u"0") + u"123456789ABC"[i]) << i;
      BinData back;
      ASSERT_EQ(c.getDer(back), 0u);
      // getDer must return exactly the input bytes, which shows that a shared parse result is
      // never handed to a different input.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.buf()), back.len()), ders[i]);
    }
  }
  Cert cut;
  // The first certificate minus its last byte begins like a certificate already parsed, yet init
  // must fail rather than reuse the earlier result.
  EXPECT_NE(cut.init(reinterpret_cast<const unsigned char*>(ders[0].data()), ders[0].size() - 1), 0u);
  EXPECT_TRUE(cut.empty());
}

TEST(CertEdge, AttributesOfUnknownAndOtherTypes) {
  DistinguishedName dn;
  ASSERT_EQ(parse(CertBuilder()
                      .subjectEntry("CN", "Alice")
                      .subjectEntry("1.2.3.4", "odd")
                      .subjectEntry("serialNumber", "42")
                      .subjectEntry("O", "\xE6\xB5\x8B\xE8\xAF\x95")
                      .der())
                .getSubject(dn),
            0u);
  ASSERT_EQ(dn.entries().size(), 4u);
  // The OID the library has no name for gets nid -2. serialNumber has a library short name but
  // still gets -1, and it keeps that short name.
  EXPECT_EQ(dn.entries()[1].nid, -2);
  EXPECT_EQ(dn.entries()[2].nid, -1);
  EXPECT_EQ(dn.entries()[2].shortName, u"serialNumber");
  // getDn keeps subject order and getReDn reverses it. getWinDn puts "OID." before an unnamed OID
  // and upper-cases serialNumber. The UTF-8 O value comes out as two UTF-16 characters.
  EXPECT_EQ(dn.getDn(), u"CN=Alice, 1.2.3.4=odd, serialNumber=42, O=\u6D4B\u8BD5");
  EXPECT_EQ(dn.getReDn(), u"O=\u6D4B\u8BD5, serialNumber=42, 1.2.3.4=odd, CN=Alice");
  EXPECT_EQ(dn.getWinDn(), u"CN=Alice, OID.1.2.3.4=odd, SERIALNUMBER=42, O=\u6D4B\u8BD5");
  // An OID longer than 24 characters is cut in the entry (and so in "dn").
  ASSERT_EQ(parse(CertBuilder().subjectEntry("1.3.6.1.4.1.311.60.2.1.3", "CN").der()).getSubject(dn), 0u);
  // This OID is exactly 24 characters long, so it is kept whole.
  EXPECT_EQ(dn.entries()[0].oidText, "1.3.6.1.4.1.311.60.2.1.3");
  ASSERT_EQ(parse(CertBuilder().subjectEntry("1.3.6.1.4.1.99999.60.2.1.3", "x").der()).getSubject(dn), 0u);
  // The 26-character OID keeps only its first 24 characters and loses ".3", while getWinDn still
  // prints the full OID.
  EXPECT_EQ(dn.entries()[0].oidText, "1.3.6.1.4.1.99999.60.2.1");
  EXPECT_EQ(dn.getWinDn(), u"OID.1.3.6.1.4.1.99999.60.2.1.3=x");
}

TEST(CertEdge, ValuesOfWideStringTypes) {
  DistinguishedName dn;
  // BMPString values are read as big-endian UTF-16. UniversalString values take four bytes per
  // character, so the 8-byte value gives two characters; one lies outside the basic plane and
  // becomes a surrogate pair in the u16string.
  ASSERT_EQ(parse(CertBuilder()
                      .subjectEntryOfType("CN", V_ASN1_BMPSTRING, std::string("\x4E\x2D\x65\x87", 4))
                      .subjectEntryOfType("O", V_ASN1_UNIVERSALSTRING, std::string("\0\0\0A\0\x01\xF6\x00", 8))
                      .subjectEntryOfType("L", V_ASN1_T61STRING, "\xE5\x8C\x97")  // UTF-8 in a teletex value
                      .subjectEntryOfType("OU", V_ASN1_T61STRING, "ok\xFFlost")      // not UTF-8
                      .der())
                .getSubject(dn),
            0u);
  // The entry keeps the UTF-8 prefix; the platform reads a teletex value that is not UTF-8 as
  // 8-bit characters.
  EXPECT_EQ(dn.getDn(), u"CN=\u4E2D\u6587, O=A\U0001F600, L=\u5317, OU=ok");
  EXPECT_EQ(dn.getWinDn(), u"CN=\u4E2D\u6587, O=A\U0001F600, L=\u5317, OU=ok\u00FFlost");
}

TEST(CertEdge, KeyUsageBits) {
  const struct {
    std::string content;
    uint32_t usage;
  } rows[] = {
      {std::string("\x03\x02\x06\xC0", 4), 0xC0},      // digitalSignature, nonRepudiation
      {std::string("\x03\x03\x07\x80\x80", 5), 0x80},  // decipherOnly in the second byte is not reported
      {std::string("\x03\x02\x01\x06", 4), 0x06},      // keyCertSign, cRLSign
      {std::string("\x03\x01\x00", 3), 0},             // a bit string without content bytes
      {std::string("\x04\x01\x00", 3), 0},             // not a bit string
      {std::string("\x03\x05\x00", 3), 0},             // truncated
  };
  for (const auto& row : rows) {
    // Each content is put in raw as the keyUsage extension value. Malformed content does not make
    // init fail; getKeyUsage reports 0 for it instead.
    const Cert c = parse(CertBuilder().extension("2.5.29.15", row.content).der());
    EXPECT_EQ(c.getKeyUsage(), row.usage);
  }
}

TEST(CertEdge, ReportedExtensionValues) {
  const std::string longValue(300, 'x');
  const Cert c = parse(CertBuilder()
                           .extension("1.2.156.102001.1.4", std::string("\x0C\x02OK", 4))
                           .extension("1.2.156.102001.1.1", std::string("\x13\x05" "ab\0cd", 7))
                           .extension("1.2.156.102001.1.3", "\x04\x82\x01\x2C" + longValue)
                           .extension("1.2.156.102001.1.4", std::string("\x0C\x03" "dup", 5))
                           .extension("1.2.156.102001.1.2", std::string("\x0C\x03" "not", 5))
                           .der());
  // Fixed OID order, the first of two equal OIDs, text up to a zero byte, long form to the end
  // (the whole 300 bytes: nothing is cut at 255).
  EXPECT_EQ(extensionJson(c), R"("extension":[{"oid":"1.2.156.102001.1.1","value":"ab"},)"
                              R"({"oid":"1.2.156.102001.1.3","value":")" + longValue + R"("},)"
                              R"({"oid":"1.2.156.102001.1.4","value":"OK"}]})");
  // 1.2.156.102001.1.2 is in the certificate but missing from the JSON above, so hasExtension
  // searches all extensions, not only the reported ones.
  EXPECT_TRUE(c.hasExtension("1.2.156.102001.1.2"));
  EXPECT_FALSE(c.hasExtension("1.2.156.102001.1.5"));
  BinData value;
  // An OID that is not present returns kCertNoExtension; the contents of value are not checked
  // afterwards.
  EXPECT_EQ(c.getExtensionValue("1.2.156.102001.1.5", value), rc::kCertNoExtension);

  // Malformed values still let the certificate parse. A zero-length value and a value with no
  // length byte both render as "". A length running past the end renders the bytes that are
  // actually there.
  const Cert odd = parse(CertBuilder()
                             .extension("1.2.156.102001.1.1", std::string("\x0C\x00", 2))  // length 0
                             .extension("1.2.156.102001.1.3", std::string("\x0C", 1))      // no length byte
                             .extension("1.2.156.102001.1.4", std::string("\x0C\x10short", 7))  // length past the end
                             .der());
  EXPECT_EQ(extensionJson(odd), R"("extension":[{"oid":"1.2.156.102001.1.1","value":""},)"
                                R"({"oid":"1.2.156.102001.1.3","value":""},)"
                                R"({"oid":"1.2.156.102001.1.4","value":"short"}]})");
}

TEST(CertEdge, PublicKeyAlgorithmOfEcKeys) {
  // The point is 65 bytes: the 0x04 prefix followed by two 32-byte coordinates.
  const std::string point = freshSm2Point();
  ASSERT_EQ(point.size(), 65u);
  std::string offCurve = point;
  // Flipping the low bit of the last Y byte moves the point off the curve.
  offCurve[64] ^= 1;
  // The compressed form is prefix 0x02 plus the X coordinate only, 33 bytes in all.
  std::string compressed = point.substr(0, 33);
  compressed[0] = 0x02;
  // The two longer forms SM2PublicKey reads from blobs: never a certificate's key.
  const std::string headered = std::string(8, '\0') + point.substr(1);
  // headered is 72 bytes: 8 zero bytes plus the 64 coordinate bytes. blob is 80 bytes: an 8-byte
  // header, 8 zero bytes and the 64 coordinate bytes.
  const std::string blob = std::string("\0\0\0\0\x01\x14\0\0", 8) + std::string(8, '\0') + point.substr(1);
  const struct {
    const char* curve;
    std::string bits;
    uint32_t alg;
  } rows[] = {
      {"1.2.156.10197.1.301", point, alg::kKeySm2},
      {"1.2.156.197.1.301", point, alg::kKeyNone},  // the older SM2 curve OID
      {"1.2.156.10197.1.301", offCurve, alg::kKeyNone},
      {"1.2.156.10197.1.301", compressed, alg::kKeyNone},
      {"1.2.156.10197.1.301", headered, alg::kKeyNone},
      {"1.2.156.10197.1.301", blob, alg::kKeyNone},
      {"1.2.840.10045.3.1.7", point, alg::kKeyNone},  // P-256
  };
  for (const auto& row : rows) {
    const Cert c = parse(CertBuilder().ecKey(row.curve, row.bits).der());
    EXPECT_EQ(c.getAlg(), row.alg) << row.curve << " " << row.bits.size();
    // Only the uncompressed on-curve point under curve OID 1.2.156.10197.1.301 is accepted. Every
    // other row reports kKeyNone and returns no public key object.
    EXPECT_EQ(c.getPublicKey() != nullptr, row.alg == alg::kKeySm2) << row.curve << " " << row.bits.size();
  }
}

TEST(CertEdge, ValidityTimesIgnoreTheLocalZone) {
  // Two-digit UTC years below 50 mean 20xx and 50 or above mean 19xx, so "491231235959Z" is
  // 2049-12-31 23:59:59 (2524607999) and "500101000000Z" is 1950 (-631152000). Offsets are
  // removed: 11:00 at +0800 and 22:00 the previous day at -0500 are both 03:00 UTC, giving
  // 1735700400 like the Z forms. Fractional seconds are dropped, and text that cannot be read
  // gives 0.
  const struct {
    int type;
    const char* text;
    int64_t epoch;
  } rows[] = {
      {V_ASN1_UTCTIME, "250101030000Z", 1735700400},
      {V_ASN1_UTCTIME, "491231235959Z", 2524607999},
      {V_ASN1_UTCTIME, "500101000000Z", -631152000},
      {V_ASN1_GENERALIZEDTIME, "20250101030000Z", 1735700400},
      {V_ASN1_GENERALIZEDTIME, "20250101030000.123Z", 1735700400},
      {V_ASN1_GENERALIZEDTIME, "20250101110000+0800", 1735700400},
      {V_ASN1_GENERALIZEDTIME, "20241231220000-0500", 1735700400},
      {V_ASN1_GENERALIZEDTIME, "not a time", 0},
  };
  // TZ is saved so it can be restored after the loop. Every expected epoch must come out the same
  // under a zone east of UTC, a zone west of it, and UTC itself.
  const char* previous = std::getenv("TZ");
  const std::string saved = previous ? previous : "";
  for (const char* zone : {"CST-8", "EST5", "UTC0"}) {
    setenv("TZ", zone, 1);
    tzset();
    for (const auto& row : rows) {
      ASN1_TIME* t = ASN1_STRING_type_new(row.type);
      // A length of -1 makes ASN1_STRING_set take strlen of the text, so even malformed time text
      // is stored under the row's tag without being checked.
      ASN1_STRING_set(t, row.text, -1);
      EXPECT_EQ(asn1TimeToEpoch(t), row.epoch) << row.text << " in " << zone;
      ASN1_STRING_free(t);
    }
  }
  if (previous) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
  // daysFromCivil counts days from 1970-01-01. The 30 years to 2000-01-01 are 10957 days; adding
  // 31 for January and 29 for leap-year February gives 11017.
  EXPECT_EQ(daysFromCivil(1970, 1, 1), 0);
  EXPECT_EQ(daysFromCivil(2000, 3, 1), 11017);
}

TEST(CertEdge, SmOidsAreKnownAfterwardsWithTheirNames) {
  // Called twice to show that registering again neither fails nor renames anything.
  addSmOids();
  addSmOids();
  for (const char* oid : {"1.2.156.197.1.301", "1.2.156.197.1.501", "1.2.156.197.1.502", "1.2.156.197.1.503",
                          "1.2.156.197.1.401", "1.2.156.197.1.401.1", "1.2.156.197.1.401.2", "1.2.840.10045.2.1",
                          "1.2.156.10197.1.301", "1.2.156.10197.1.501", "1.2.156.10197.1.502",
                          "1.2.156.10197.1.503", "1.2.156.10197.1.401", "1.2.156.10197.1.401.1",
                          "1.2.156.10197.1.401.2", "1.2.156.10197.1.104"}) {
    EXPECT_NE(OBJ_txt2nid(oid), NID_undef) << oid;
  }
  // Identifiers the library did not know carry the names given to them.
  EXPECT_STREQ(OBJ_nid2ln(OBJ_txt2nid("1.2.156.197.1.301")), "szOID_SM2_SM2_old");
  EXPECT_STREQ(OBJ_nid2sn(OBJ_txt2nid("1.2.156.197.1.401.2")), "SZOID_SM3_WITH_KEY_OLD");
}

TEST(CertEdge, KeyLocationJson) {
  CertAndKeyInfo record;
  record.hasKey = true;
  // The aggregate's fields follow the rendered order: provider name, provider type, holder, app
  // name, container name, sign-key flag. kKeyHolderCsp renders as providerDevType 1.
  record.priKeyInfo = PriKeyInfo{u"Soft CSP", 1, kKeyHolderCsp, u"", u"c\"1", true};
  const std::string json = jsonOf([&](JsonWriter& w) { writeCertAndKeyInfo(w, record, true); });
  // The quote in the container name comes out as \". The text from "hasKey" onward closes both the
  // inner and the outer object.
  EXPECT_EQ(json.substr(json.find(R"(,"hasKey")")),
            R"(,"hasKey":true,"priKeyInfo":{"providerName":"Soft CSP","providerType":1,"providerDevType":1,)"
            R"("appName":"","containerName":"c\"1","isSignKey":true}})");
}

// Bytes that are not one certificate: init fails with -1, and the empty object renders neutrally.
TEST(CertEdge, BadDerTable) {
  const std::string good = CertBuilder().der();
  std::string overLong = good;
  overLong[3] = char(static_cast<unsigned char>(overLong[3]) + 1);  // outer length one past the data
  std::string badInner = good;
  badInner[4] = 0x31;  // TBSCertificate tagged as a SET
  std::string garbage;
  // Builds 512 bytes from a fixed multiplier and offset, so the garbage input is the same on every
  // run.
  for (int i = 0; i < 512; ++i) garbage.push_back(char((i * 7919 + 13) & 0xFF));
  const std::vector<std::pair<const char*, std::string>> rows = {
      {"empty", ""},
      {"one byte", "0"},
      {"empty sequence", std::string("\x30\x00", 2)},
      {"truncated header", good.substr(0, 3)},
      {"truncated middle", good.substr(0, good.size() / 2)},
      {"missing last byte", good.substr(0, good.size() - 1)},
      {"over-long", overLong},
      {"bad inner tag", badInner},
      {"garbage", garbage},
      {"PEM text", "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n"},
  };
  // This is how an empty object renders: numbers are 0, strings and arrays are empty, and subject
  // and issuer are empty name objects.
  const std::string neutralName = R"({"dn":"","reDn":"","winDn":"","names":[]})";
  const std::string neutral = R"({"ver":0,"SN":"","signAlg":0,"keyUsage":0,"crlUrl":"","extKeyUsage":[],)"
                              R"("pubKeyAlg":0,"notBefore":0,"notAfter":0,"certId":"","b64":"","subject":)" +
                              neutralName + R"(,"issuer":)" + neutralName + R"(,"extension":[]})";
  for (const auto& [label, bytes] : rows) {
    Cert c;
    // Every row fails with the same kGenericFailure, PEM text included, because init reads DER
    // only.
    EXPECT_EQ(c.init(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), rc::kGenericFailure)
        << label;
    EXPECT_TRUE(c.empty());
    EXPECT_EQ(jsonOf([&](JsonWriter& w) { writeCertInfo(w, c, true); }), neutral) << label;
    BinData der;
    std::u16string text;
    DistinguishedName dn;
    // Each getter on the emptied object returns kCertEmpty rather than leftover data.
    EXPECT_EQ(c.getDer(der), rc::kCertEmpty);
    EXPECT_EQ(c.getSN(text), rc::kCertEmpty);
    EXPECT_EQ(c.getCertId(text), rc::kCertEmpty);
    EXPECT_EQ(c.getSubject(dn), rc::kCertEmpty);
  }
  // Trailing bytes after one certificate are ignored.
  EXPECT_EQ(Cert().init(BinData(good + "tail")), 0u);
  // A failed init empties an object that held a certificate.
  Cert reused = parse(good);
  EXPECT_EQ(reused.init(BinData(std::string("junk"))), rc::kGenericFailure);
  EXPECT_TRUE(reused.empty());
}

TEST(CertEdge, CopiesAreIndependent) {
  Cert a = parse(CertBuilder().serial(7).der());
  // b is a copy of a. Resetting a afterwards must leave b readable, with serial 7 shown as "07".
  Cert b = a;
  a = Cert();
  std::u16string sn;
  EXPECT_EQ(b.getSN(sn), 0u);
  EXPECT_EQ(sn, u"07");
}

}  // namespace
}  // namespace sigvale::test
