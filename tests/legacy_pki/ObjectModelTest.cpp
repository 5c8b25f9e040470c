// Algorithm tables, random bytes, certificate and name renderings (against `openssl x509`),
// the certificate JSON, and the public and CSP private keys.
#include <openssl/evp.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>

#include "legacy/pki/CertInfoWriter.h"
#include "legacy/pki/LegacyDigest.h"
#include "legacy/pki/LegacySymm.h"
#include "legacy/pki/RandomBytes.h"
#include "legacy/pki/SM2PublicKey.h"
#include "platform/text/Utf.h"
#include "tests/legacy_pki/LegacyPkiFixture.h"
#include "tests/support/Shell.h"

namespace sigvale::test {
namespace {

using legacy::Bytes;
namespace code = legacy::code;

// Two lowercase digits per byte, high nibble first: 0xA5 gives "a5".
std::string hex(const Bytes& b) {
  static const char k[] = "0123456789abcdef";
  std::string s;
  for (uint8_t c : b) s += {k[c >> 4], k[c & 15]};
  return s;
}

// What `openssl x509 -noout <option>` prints after "label=".
std::string x509Field(const std::string& pem, const std::string& option) {
  std::string out = mustRun("openssl x509 -noout " + option + " -in " + shellQuote(pem));
  // Drops everything through the first '='. Output without one gives npos, and npos + 1 wraps to
  // 0, so nothing is dropped.
  out.erase(0, out.find('=') + 1);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

TEST(LegacyDigestTable, LengthsOidsAndRefusals) {
  const Bytes abc = {'a', 'b', 'c'};
  struct Row {
    uint32_t code;
    const char* hexDigest;
    const char* oid;
  };
  // Digests of "abc"; an empty oid means digestOid gives "" for that code.
  const Row rows[] = {
      {code::kSm3, "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0", "1.2.156.10197.1.401"},
      {code::kSha1, "a9993e364706816aba3e25717850c26c9cd0d89d", "1.3.14.3.2.26"},
      {code::kSha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", ""},
      {code::kMd5, "900150983cd24fb0d6963f7d28e17f72", ""},
  };
  for (const Row& r : rows) {
    Bytes out;
    ASSERT_TRUE(legacy::digest(abc, r.code, out)) << r.code;
    EXPECT_EQ(hex(out), r.hexDigest) << r.code;
    EXPECT_EQ(legacy::digestLen(r.code), out.size());
    EXPECT_EQ(legacy::digestOid(r.code), r.oid);
  }
  // out is filled with one byte beforehand, so each refusal must also clear it. kSm3WithZ is
  // refused here although signing accepts it.
  for (uint32_t bad : {0u, 32u, code::kSm3WithZ, 35u, 48u, 52u, 0xFFFFFFFFu}) {
    Bytes out = {1};
    EXPECT_FALSE(legacy::digest(abc, bad, out)) << bad;
    EXPECT_TRUE(out.empty());
  }
  EXPECT_EQ(legacy::digestCodeFromOid("1.2.156.197.1.401"), code::kSm3);
  EXPECT_EQ(legacy::digestCodeFromOid("1.3.14.3.2.26"), code::kSha1);
  // The SHA-256 OID maps to no code, even though digest supports kSha256.
  EXPECT_EQ(legacy::digestCodeFromOid("2.16.840.1.101.3.4.2.1"), 0u);
}

TEST(LegacySymmCipher, EveryCodeRoundTripsAndMatchesOpenSsl) {
  const Bytes key(32, 0x11), iv(16, 0x22);
  const Bytes data = {'l', 'e', 'g', 'a', 'c', 'y', ' ', 'c', 'i', 'p', 'h', 'e', 'r', ' ', 'd', 'a', 't', 'a'};
  // Codes 65 to 70 each decrypt back to data under the same key and IV.
  for (uint32_t c : {65u, 66u, 67u, 68u, 69u, 70u}) {
    Bytes enc, dec;
    ASSERT_TRUE(legacy::symmCipher(key, iv, data, c, true, enc)) << c;
    EXPECT_NE(enc, data);
    ASSERT_TRUE(legacy::symmCipher(key, iv, enc, c, false, dec)) << c;
    EXPECT_EQ(dec, data) << c;
  }
  // SM4 ECB and AES-128-CBC against OpenSSL's own ciphers.
  struct Peer {
    uint32_t code;
    const EVP_CIPHER* cipher;
  };
  // OpenSSL's SM4 and AES-128 ciphers read only the first 16 bytes of the 32-byte key. Equal
  // output therefore shows that symmCipher uses the same key bytes and the same padding.
  for (const Peer& p : {Peer{65, EVP_sm4_ecb()}, Peer{69, EVP_aes_128_cbc()}}) {
    // Room for data plus padding: with 16-byte blocks the 18 data bytes encrypt to 32.
    Bytes ours, theirs(data.size() + 32);
    ASSERT_TRUE(legacy::symmCipher(key, iv, data, p.code, true, ours));
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0, t = 0;
    ASSERT_EQ(EVP_EncryptInit_ex(ctx, p.cipher, nullptr, key.data(), iv.data()), 1);
    EVP_EncryptUpdate(ctx, theirs.data(), &n, data.data(), int(data.size()));
    EVP_EncryptFinal_ex(ctx, theirs.data() + n, &t);
    EVP_CIPHER_CTX_free(ctx);
    theirs.resize(size_t(n + t));
    EXPECT_EQ(ours, theirs) << p.code;
  }
}

TEST(LegacySymmCipher, KeyAndIvLengthsCodesAndPadding) {
  // An 8-byte IV matches the block of code 68 (DES-EDE3).
  const Bytes data(40, 0x5A), iv(8, 1);
  Bytes out, cut;
  EXPECT_FALSE(legacy::symmCipher(Bytes(16, 7), iv, data, 68, true, out));  // DES-EDE3 needs 24 bytes
  Bytes key32(32);
  for (size_t i = 0; i < key32.size(); ++i) key32[i] = uint8_t(i);
  ASSERT_TRUE(legacy::symmCipher(key32, iv, data, 68, true, out));
  ASSERT_TRUE(legacy::symmCipher(Bytes(key32.begin(), key32.begin() + 24), iv, data, 68, true, cut));
  // A 32-byte key gives the same ciphertext as its first 24 bytes, so code 68 ignores the extra
  // key bytes.
  EXPECT_EQ(out, cut);
  EXPECT_FALSE(legacy::symmCipher(Bytes(16, 7), Bytes(15, 0), data, 69, true, out));  // short IV
  // 49 is the SHA-1 hash code of the key tests, not a cipher code.
  for (uint32_t bad : {0u, 64u, 71u, 49u}) EXPECT_FALSE(legacy::symmCipher(key32, iv, data, bad, true, out)) << bad;
  // A wrong key leaves bad padding behind: that is a failure, not the bytes produced so far.
  Bytes enc;
  ASSERT_TRUE(legacy::symmCipher(key32, Bytes(16, 1), data, 69, true, enc));
  Bytes otherKey = key32;
  otherKey[0] ^= 1;
  EXPECT_FALSE(legacy::symmCipher(otherKey, Bytes(16, 1), enc, 69, false, out));
  EXPECT_TRUE(out.empty());
  // OID table both ways.
  EXPECT_EQ(legacy::cipherOid(65), "1.2.156.10197.1.104");
  // Codes 66 to 70 survive a trip through their OIDs; 65 is checked only against its OID.
  for (uint32_t c : {66u, 67u, 68u, 69u, 70u}) EXPECT_EQ(legacy::cipherCodeFromOid(legacy::cipherOid(c)), c);
  // The AES-256-CBC OID is not in the table and maps to 0.
  EXPECT_EQ(legacy::cipherCodeFromOid("2.16.840.1.101.3.4.1.42"), 0u);
}

TEST(LegacyRandom, CountsAndFreshness) {
  Bytes a = {1}, b;
  // A count of zero is refused and clears the byte held in a.
  EXPECT_FALSE(legacy::randomBytes(0, a));
  EXPECT_TRUE(a.empty());
  ASSERT_TRUE(legacy::randomBytes(24, a));
  ASSERT_TRUE(legacy::randomBytes(24, b));
  EXPECT_EQ(a.size(), 24u);
  // Two 24-byte draws are expected to differ.
  EXPECT_NE(a, b);
}

TEST(LegacyCertTime, RenderingOfUtcAndGeneralizedTimes) {
  struct Row {
    const char* set;
    const char* shown;
  };
  // The two-digit UTC year 22 shows as 2022, a one-digit day is padded with a space, and
  // fractional seconds are kept.
  for (const Row& r : {Row{"220105113849Z", "Jan  5 11:38:49 2022 GMT"},
                       Row{"20491231235959Z", "Dec 31 23:59:59 2049 GMT"},
                       Row{"20220105113849.125Z", "Jan  5 11:38:49.125 2022 GMT"}}) {
    ASN1_TIME* t = ASN1_TIME_new();
    ASSERT_EQ(ASN1_TIME_set_string(t, r.set), 1) << r.set;
    EXPECT_EQ(legacy::renderCertTime(t), r.shown);
    ASN1_TIME_free(t);
  }
  ASN1_TIME* bad = ASN1_TIME_new();
  // ASN1_STRING_set stores the bytes unchecked, so the value cannot be converted and the fixed
  // text "Bad time value" comes back.
  ASN1_STRING_set(bad, "2201", 4);  // not a time OpenSSL can convert
  bad->type = V_ASN1_UTCTIME;
  EXPECT_EQ(legacy::renderCertTime(bad), "Bad time value");
  ASN1_TIME_free(bad);
  // A null time renders as "".
  EXPECT_EQ(legacy::renderCertTime(nullptr), "");
}

class LegacyCertTest : public LegacyPkiTest {};

TEST_F(LegacyCertTest, FieldsMatchOpenSslX509) {
  for (const char* name : {"rsa", "rsa2", "sm2", "p256"}) {
    SCOPED_TRACE(name);
    const legacy::Cert c = cert(name);
    const std::string pem = pki().pem(name);
    EXPECT_EQ(c.getSN(), x509Field(pem, "-serial"));
    EXPECT_EQ(c.getNotBefore(), x509Field(pem, "-startdate"));
    EXPECT_EQ(c.getNotAfter(), x509Field(pem, "-enddate"));
    // OpenSSL prints the SHA-256 fingerprint as colon-separated hex; without the colons it must
    // equal getCertId.
    std::string fp = x509Field(pem, "-fingerprint -sha256");
    fp.erase(std::remove(fp.begin(), fp.end(), ':'), fp.end());
    EXPECT_EQ(c.getCertId(), fp);
    EXPECT_EQ(str(c.getDer()), pki().der(name));
    // Names in certificate order with short names, as OpenSSL prints them without reversal.
    const std::string opts = "-nameopt sep_comma_plus_space,utf8,esc_ctrl,sname,dump_unknown";
    EXPECT_EQ(text::toU8(c.getSubject().getDn()), x509Field(pem, "-subject " + opts));
    // getReDn is compared with OpenSSL's dn_rev output, the subject in reverse order.
    EXPECT_EQ(text::toU8(c.getSubject().getReDn()), x509Field(pem, "-subject " + opts + ",dn_rev"));
    EXPECT_EQ(text::toU8(c.getIssuer().getDn()), x509Field(pem, "-issuer " + opts));
  }
}

TEST_F(LegacyCertTest, CodesUsagesAndKeys) {
  const legacy::Cert rsa = cert("rsa"), rsa2 = cert("rsa2"), sm2 = cert("sm2"), p256 = cert("p256");
  EXPECT_EQ(rsa.getSN(), "A1B2");
  EXPECT_EQ(rsa.getVersion(), 2u);
  EXPECT_EQ(rsa.getSignAlg(), code::kSigRsa);  // signed with SHA-256 and still 98
  EXPECT_EQ(sm2.getSignAlg(), code::kSigSm2);
  // 0xE0 = 0x80 + 0x40 + 0x20, the digitalSignature, nonRepudiation and keyEncipherment bits of
  // the KeyUsage bit string set at issue. rsa2 has no keyUsage extension and gives 0.
  EXPECT_EQ(rsa.getKeyUsage(), 0xE0u);
  EXPECT_EQ(rsa2.getKeyUsage(), 0u);
  EXPECT_EQ(rsa.getCrlUrl(), "http://crl.example.test/rsa.crl");
  EXPECT_EQ(sm2.getCrlUrl(), "");
  // clientAuth and emailProtection from the issue call, as dotted OIDs in extension order.
  EXPECT_EQ(rsa.getExtKeyUsage(), (std::vector<std::string>{"1.3.6.1.5.5.7.3.2", "1.3.6.1.5.5.7.3.4"}));
  EXPECT_TRUE(sm2.getExtKeyUsage().empty());
  EXPECT_EQ(legacy::pubKeyAlgCode(rsa), code::kRsa2048);
  EXPECT_EQ(legacy::pubKeyAlgCode(rsa2), code::kRsa1024);
  EXPECT_EQ(legacy::pubKeyAlgCode(sm2), code::kSm2);
  // A P-256 key yields no public key object and algorithm code 0.
  EXPECT_EQ(p256.getPublicKey(), nullptr);
  EXPECT_EQ(legacy::pubKeyAlgCode(p256), 0u);

  const legacy::Cert empty;
  // A default-constructed Cert gives empty strings and zero codes.
  EXPECT_EQ(empty.getSN(), "");
  EXPECT_EQ(empty.getNotBefore(), "");
  EXPECT_EQ(empty.getCertId(), "");
  EXPECT_EQ(empty.getVersion(), 0u);
  EXPECT_EQ(empty.getSignAlg(), 0u);
  EXPECT_EQ(empty.getSubject().getDn(), u"");
  EXPECT_EQ(empty.getSubject().getWinDn(), u"");
}

TEST_F(LegacyCertTest, BadDerIsRefusedAndKeepsTheHeldCertificate) {
  const std::string der = pki().der("rsa");
  legacy::Cert c = cert("sm2");
  for (size_t len : {size_t(0), size_t(1), size_t(10), der.size() / 2, der.size() - 1}) {
    EXPECT_FALSE(c.init(bytes(der.substr(0, len)))) << len;
  }
  Bytes flipped = bytes(der);
  // Turns the outer SEQUENCE tag 0x30 into a SET tag.
  flipped[0] = 0x31;
  EXPECT_FALSE(c.init(flipped));
  // After all the refusals c still holds the SM2 certificate it started with.
  EXPECT_EQ(c.getSignAlg(), code::kSigSm2);
}

TEST_F(LegacyCertTest, CertificateJsonMembersInOrder) {
  legacy::StoreCertInfo info;
  info.cert = cert("rsa");
  info.certID = text::toU16(info.cert.getCertId());
  info.certStoreName = u"MY";
  info.keyStoreName = kLegacyRsaProv;
  info.keyStoreType = kLegacyRsaProvType;
  info.certContainerName = u"rsa";
  info.certKeySpec = 1;
  rapidjson::StringBuffer sb;
  rapidjson::Writer<rapidjson::StringBuffer> w(sb);
  legacy::writeCertInfo(w, info, true);
  rapidjson::Document d;
  ASSERT_FALSE(d.Parse(sb.GetString()).HasParseError()) << sb.GetString();
  std::vector<std::string> keys;
  for (auto m = d.MemberBegin(); m != d.MemberEnd(); ++m) keys.emplace_back(m->name.GetString());
  // Members come in this fixed order, with b64 present because the flag is true.
  EXPECT_EQ(keys, (std::vector<std::string>{"ver", "SN", "notBefore", "notAfter", "signAlg", "keyUsage", "crlUrl",
                                            "extKeyUsage", "pubKeyAlg", "subject", "issuer", "certID", "b64",
                                            "keyStoreName", "keyStoreType", "certStoreName", "certContainerName",
                                            "certKeySpec"}));
  // 224 is the same 0xE0 key usage checked in CodesUsagesAndKeys.
  EXPECT_EQ(d["keyUsage"].GetUint(), 224u);
  EXPECT_EQ(d["pubKeyAlg"].GetUint(), 2u);
  EXPECT_EQ(d["certContainerName"].GetString(), std::string("rsa"));
  const auto& subject = d["subject"];
  EXPECT_NE(std::string(subject["dn"].GetString()).find("emailAddress=leaf@example.test"), std::string::npos);
  EXPECT_EQ(std::string(subject["winDn"].GetString()), text::toU8(info.cert.getSubject().getWinDn()));
  std::vector<std::string> names;
  for (const auto& n : subject["names"].GetArray())
    names.push_back(std::string(n.MemberBegin()->name.GetString()) + "=" + n.MemberBegin()->value.GetString());
  // names follows a fixed attribute order (CN, C, O, OU, E), not the certificate's order. Repeated
  // OUs keep their own order, and emailAddress appears as E.
  EXPECT_EQ(names, (std::vector<std::string>{"CN=RSA Leaf", "C=CN", "O=Sigvale Test", "OU=First Unit",
                                             "OU=Second Unit", "E=leaf@example.test"}));
  // b64 is the DER; without the flag it is left out, and a P-256 certificate has no pubKeyAlg.
  std::string b64 = d["b64"].GetString();
  // openssl base64 -d -A reads the value as a single line; the printed serial shows that b64 is
  // the DER of the rsa leaf.
  EXPECT_EQ(mustRun("printf %s " + shellQuote(b64) + " | openssl base64 -d -A | openssl x509 -inform DER -noout -serial"),
            "serial=A1B2\n");
  rapidjson::StringBuffer sb2;
  rapidjson::Writer<rapidjson::StringBuffer> w2(sb2);
  info.cert = cert("p256");
  legacy::writeCertInfo(w2, info, false);
  rapidjson::Document d2;
  d2.Parse(sb2.GetString());
  EXPECT_FALSE(d2.HasMember("b64"));
  EXPECT_FALSE(d2.HasMember("pubKeyAlg"));
  // p256 is signed by the RSA authority, so it carries the RSA signature code 98 even without a
  // pubKeyAlg.
  EXPECT_EQ(d2["signAlg"].GetUint(), 98u);
}

TEST_F(LegacyCertTest, NameValuesAndComparison) {
  // Values are the attribute's bytes read as UTF-8, whatever the string type: a BMPString of the
  // same text is not UTF-8 and shows as "".
  X509_NAME* n = X509_NAME_new();
  const char cn[] = "\xE5\x9B\xBD\xE5\xAF\x86 Leaf";
  X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  // These two BMPString bytes are not valid UTF-8, so the OU value reads as "" and getDn shows
  // "OU=".
  X509_NAME_add_entry_by_txt(n, "OU", V_ASN1_BMPSTRING, reinterpret_cast<const unsigned char*>("\x56\xFD"), 2, -1, 0);
  X509_NAME_add_entry_by_txt(n, "1.2.3.4", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("x"), -1, -1, 0);
  const legacy::DistinguishedName dn(n);
  X509_NAME_free(n);
  EXPECT_EQ(dn.getValue(legacy::NameAttr::CN, 0), u"\u56FD\u5BC6 Leaf");
  // Index 1 past the single CN gives "".
  EXPECT_EQ(dn.getValue(legacy::NameAttr::CN, 1), u"");
  EXPECT_EQ(dn.getValue(legacy::NameAttr::OU, 0), u"");
  // Entries are joined with ", ", and the OID with no known short name is shown as UNDEF.
  EXPECT_EQ(dn.getDn(), u"CN=\u56FD\u5BC6 Leaf, OU=, UNDEF=x");
  EXPECT_EQ(dn.entries()[2].oid, "1.2.3.4");
  EXPECT_EQ(dn.entries()[2].attr, legacy::NameAttr::None);
  EXPECT_EQ(legacy::DistinguishedName().getDn(), u"");

  const legacy::Cert sm2 = cert("sm2"), sm2b = cert("sm2b"), rsa = cert("rsa");
  // sm2 and sm2b share the SM2 authority, while rsa is issued by the RSA authority.
  EXPECT_TRUE(sm2.getIssuer().equals(sm2b.getIssuer()));
  EXPECT_FALSE(sm2.getIssuer().equals(rsa.getIssuer()));
  EXPECT_EQ(rsa.getSubject().getValue(legacy::NameAttr::OU, 1), u"Second Unit");
  EXPECT_NE(rsa.getSubject().getWinDn().find(u"CN=RSA Leaf"), std::u16string::npos);
}

class LegacyKeyTest : public LegacyPkiTest {};

TEST_F(LegacyKeyTest, RsaKeyVerifiesOpenSslSignaturesAndEncryptsForIt) {
  const std::string data = "signed by the openssl command";
  const std::string in = pki().path("key-data.txt"), sig = pki().path("key-data.sig");
  writeFile(in, data);
  const auto pub = cert("rsa").getPublicKey();
  ASSERT_NE(pub, nullptr);
  EXPECT_EQ(pub->getAlg(), code::kRsa);
  // Pairs each openssl digest name with the legacy hash code that verify gets.
  for (const auto& [name, hashCode] : {std::pair<std::string, uint32_t>{"sha1", 49}, {"sha256", 50}, {"md5", 51}}) {
    mustRun("openssl dgst -" + name + " -sign " + shellQuote(pki().key("rsa")) + " -out " + shellQuote(sig) + " " +
            shellQuote(in));
    const Bytes s = bytes(readFile(sig));
    EXPECT_TRUE(pub->verify(bytes(data), hashCode, s)) << name;
    EXPECT_FALSE(pub->verify(bytes(data + "!"), hashCode, s)) << name;
  }
  // Encryption that the openssl command decrypts; too long a message is refused.
  Bytes enc;
  // Encrypts 16 bytes, which openssl pkeyutl decrypts with its default RSA padding.
  ASSERT_TRUE(pub->encrypt(bytes("session key 16 b"), enc));
  writeFile(sig, str(enc));
  EXPECT_EQ(mustRun("openssl pkeyutl -decrypt -inkey " + shellQuote(pki().key("rsa")) + " -in " + shellQuote(sig)),
            "session key 16 b");
  // A 2048-bit key gives 256-byte blocks and PKCS#1 v1.5 padding takes 11 of them, leaving 245 for
  // the message, so 246 is refused.
  EXPECT_FALSE(pub->encrypt(Bytes(256 - 10, 1), enc));
  legacy::RSAPublicKey empty;
  // A default-constructed RSAPublicKey holds no key, so it neither encrypts nor verifies.
  EXPECT_FALSE(empty.encrypt(bytes("x"), enc));
  EXPECT_FALSE(empty.verifyDefault(bytes("x"), Bytes(256, 0)));
}

TEST_F(LegacyKeyTest, Sm2KeyFormsAndOpenSslSignatures) {
  const auto pub = cert("sm2").getPublicKey();
  ASSERT_NE(pub, nullptr);
  Bytes point;
  ASSERT_TRUE(pub->exportKey(point));
  ASSERT_EQ(point.size(), 65u);
  // The 80-byte provider blob of the same key loads; other algorithm identifiers and lengths do not.
  Bytes blob = {6, 2, 0, 0, 0x01, 0x34, 0, 0, 'S', 'M', '2', '1', 0, 1, 0, 0};
  // 16 header bytes plus X and Y without the 0x04 prefix give the 80 bytes.
  blob.insert(blob.end(), point.begin() + 1, point.end());
  legacy::SM2PublicKey k;
  EXPECT_TRUE(k.load(blob));
  Bytes again;
  ASSERT_TRUE(k.exportKey(again));
  EXPECT_EQ(again, point);
  blob[5] = 0x24;  // RSA signature algorithm
  EXPECT_FALSE(k.load(blob));
  // Refused: the bare 64 bytes, a 40-byte input, and a point moved off the curve by flipping a bit
  // of y's last byte.
  EXPECT_FALSE(k.load(Bytes(point.begin() + 1, point.end())));  // 64 bytes without 0x04
  EXPECT_FALSE(k.load(Bytes(40, 1)));
  Bytes offCurve = point;
  offCurve[64] ^= 1;
  EXPECT_FALSE(k.load(offCurve));

  const std::string data = "signed by OpenSSL's SM2";
  const std::string in = pki().path("sm2-data.txt"), sig = pki().path("sm2-data.sig");
  writeFile(in, data);
  // distid makes OpenSSL hash the same Z that the legacy key computes.
  mustRun("openssl dgst -sm3 -sign " + shellQuote(pki().key("sm2")) + " -sigopt distid:" + kSm2DistId + " -out " +
          shellQuote(sig) + " " + shellQuote(in));
  // OpenSSL writes DER { r, s }; the legacy key reads r || s and the fixed 70-byte form.
  const Bytes der = bytes(readFile(sig));
  const unsigned char* p = der.data();
  ECDSA_SIG* es = d2i_ECDSA_SIG(nullptr, &p, long(der.size()));
  ASSERT_NE(es, nullptr);
  Bytes rs(64);
  // r and s are left-padded to 32 bytes each, giving r || s.
  BN_bn2binpad(ECDSA_SIG_get0_r(es), rs.data(), 32);
  BN_bn2binpad(ECDSA_SIG_get0_s(es), rs.data() + 32, 32);
  ECDSA_SIG_free(es);
  EXPECT_TRUE(pub->verifyDefault(bytes(data), rs));
  // SM2 ignores the hash code, so kSha1 verifies the same signature.
  EXPECT_TRUE(pub->verify(bytes(data), code::kSha1, rs));  // the hash code does not matter for SM2
  EXPECT_FALSE(pub->verifyDefault(bytes(data + "?"), rs));
  Bytes fixed = {0x30, 0x44, 0x02, 0x20};
  fixed.insert(fixed.end(), rs.begin(), rs.begin() + 32);
  fixed.insert(fixed.end(), {0x02, 0x20});
  fixed.insert(fixed.end(), rs.begin() + 32, rs.end());
  EXPECT_TRUE(pub->verifyDefault(bytes(data), fixed));
  // An outer length of 0x45 no longer matches the 68 content bytes, so the fixed form is refused.
  fixed[1] = 0x45;
  EXPECT_FALSE(pub->verifyDefault(bytes(data), fixed));
}

TEST_F(LegacyKeyTest, CspKeysSignDecryptAndExportTheirPublicHalf) {
  for (const char* name : {"rsa", "sm2"}) {
    SCOPED_TRACE(name);
    const legacy::Cert c = cert(name);
    const auto certKey = c.getPublicKey();
    Bytes certEnc, provEnc;
    ASSERT_TRUE(certKey->exportKey(certEnc));
    // Without an attached key the family and the public key come from the provider.
    auto bare = key(name, false);
    EXPECT_EQ(bare->getAlg(), certKey->getAlg());
    const auto fromProv = bare->getPublicKey();
    ASSERT_NE(fromProv, nullptr);
    ASSERT_TRUE(fromProv->exportKey(provEnc));
    EXPECT_EQ(provEnc, certEnc);

    auto k = key(name);
    const bool sm2 = k->getAlg() == code::kSm2;
    const Bytes data = bytes("data signed in a container");
    Bytes sig;
    ASSERT_TRUE(k->signDefault(data, sig));
    // The provider's RSA signature is byte-reversed relative to what the certificate key verifies;
    // SM2 signatures are used as they are.
    if (!sm2) std::reverse(sig.begin(), sig.end());
    EXPECT_TRUE(certKey->verifyDefault(data, sig));
    const uint32_t hashCode = sm2 ? code::kSm3 : code::kSha256;
    ASSERT_TRUE(k->sign(data, hashCode, sig));
    if (!sm2) std::reverse(sig.begin(), sig.end());
    EXPECT_TRUE(certKey->verify(data, hashCode, sig));
    // 7 is no hash code the key signs with.
    EXPECT_FALSE(k->sign(data, 7, sig));
    // A digest computed by the caller is signed as it is.
    Bytes md;
    // For SM2 the caller's digest is SM3 over Z followed by data; for RSA it is SHA-1 of data.
    if (sm2) {
      const auto& smKey = static_cast<const legacy::SM2PublicKey&>(*certKey);
      Bytes z;
      ASSERT_TRUE(smKey.defaultZ(z));
      z.insert(z.end(), data.begin(), data.end());
      ASSERT_TRUE(legacy::digest(z, code::kSm3, md));
    } else {
      ASSERT_TRUE(legacy::digest(data, code::kSha1, md));
    }
    ASSERT_TRUE(k->signHash(md, sig));
    if (!sm2) std::reverse(sig.begin(), sig.end());
    EXPECT_TRUE(certKey->verifyHash(md, sig));
    // 19 bytes fit no digest length and are refused.
    EXPECT_FALSE(k->signHash(Bytes(19, 1), sig));
    // Decryption of what the certificate's key encrypts, in the provider's form.
    Bytes enc, plain;
    ASSERT_TRUE(certKey->encrypt(bytes("sixteen byte key"), enc));
    if (sm2) {
      // For SM2, enc is replaced by encryptRaw's provider form of the same plaintext; the RSA
      // ciphertext is reversed into provider byte order.
      ASSERT_TRUE(static_cast<const legacy::SM2PublicKey&>(*certKey).encryptRaw(bytes("sixteen byte key"), enc));
    } else {
      std::reverse(enc.begin(), enc.end());
    }
    ASSERT_TRUE(k->decrypt(enc, plain));
    EXPECT_EQ(str(plain), "sixteen byte key");
    EXPECT_FALSE(k->reserved());
  }
  legacy::CSPPrivateKey missing;
  // A container that does not exist fails to open and leaves the key without algorithm, public key
  // or signing.
  EXPECT_FALSE(missing.open(kLegacySm2Prov, kLegacySm2ProvType, u"no such container", 1));
  EXPECT_EQ(missing.getAlg(), 0u);
  EXPECT_EQ(missing.getPublicKey(), nullptr);
  Bytes out;
  EXPECT_FALSE(missing.sign(bytes("x"), code::kSm3, out));
}

}  // namespace
}  // namespace sigvale::test
