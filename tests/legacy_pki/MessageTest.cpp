// Signed and enveloped PKCS#7 messages with RSA and SM2 keys in providers, checked against the
// openssl command (RSA) and OpenSSL's own SM2 over the same Z; the SM2 form conversions.
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>

#include <algorithm>

#include "legacy/pki/EnvelopedData.h"
#include "legacy/pki/SignedData.h"
#include "legacy/pki/Sm2Forms.h"
#include "tests/legacy_pki/LegacyPkiFixture.h"
#include "tests/support/Shell.h"

namespace sigvale::test {
namespace {

using legacy::Bytes;
namespace code = legacy::code;

// Helpers for the message tests, all working on the fixture's shared certificates and containers.
class LegacyMessageTest : public LegacyPkiTest {
 protected:
  // Writes bytes to a scratch file and gives its path.
  static std::string file(const std::string& name, const Bytes& b) {
    // Scratch files live in the profile under the given name, so reusing a name, as the envelope
    // loop does, overwrites the earlier file.
    const std::string p = pki().path(name);
    writeFile(p, str(b));
    return p;
  }
  static Bytes sign(const std::string& signer, uint32_t hashCode, const legacy::SignOptions& opt,
                    const std::string& data) {
    Bytes out;
    auto k = key(signer);
    // EXPECT rather than ASSERT: a failed build is recorded while the test goes on with out as
    // buildSignedData left it.
    EXPECT_TRUE(legacy::buildSignedData(bytes(data), cert(signer), k.get(), hashCode, opt, out));
    return out;
  }
  // A finder that answers the container key of each leaf whose issuer and serial match.
  static legacy::KeyFinder finder(std::vector<std::string> leaves) {
    // The leaves are captured by value because the finder outlives this call. Each lookup reloads
    // every leaf's certificate and skips a leaf whose serial or issuer differs. Listing a
    // non-matching leaf first, such as "rsa2" or "sm2b", therefore tests the skipping. The search
    // stops at the first key that visit accepts.
    return [leaves](const legacy::DistinguishedName& issuer, const std::string& serial,
                    const legacy::KeyVisitor& visit) {
      for (const std::string& name : leaves) {
        const legacy::Cert c = cert(name);
        if (c.getSN() != serial || !c.getIssuer().equals(issuer)) continue;
        auto k = key(name);
        if (visit(*k)) return;
      }
    };
  }
  static PKCS7* parse(const Bytes& der) {
    const unsigned char* p = der.data();
    // Gives nullptr for DER that does not parse; the caller owns the result and frees it with
    // PKCS7_free.
    return d2i_PKCS7(nullptr, &p, long(der.size()));
  }
};

TEST_F(LegacyMessageTest, RsaSignaturesVerifyWithOpenSslCms) {
  const std::string data = "legacy signed content\n";
  const std::string ca = pki().pem("rsaca");
  const std::string dataFile = pki().path("rsa-content.txt");
  writeFile(dataFile, data);
  // Attached, with attributes and certificate.
  const std::string attached = file("rsa-attached.p7", sign("rsa", code::kSha1, {}, data));
  // -binary keeps the content bytes unchanged, so the output can be compared with data exactly.
  // 2>/dev/null keeps the verifier's status message out of the captured text.
  EXPECT_EQ(mustRun("openssl cms -verify -binary -inform DER -purpose any -in " + shellQuote(attached) +
                    " -CAfile " + shellQuote(ca) + " 2>/dev/null"),
            data);
  // Detached, without attributes or certificate: the signer is given to OpenSSL.
  const std::string detached =
      file("rsa-detached.p7", sign("rsa", code::kSha1, {false, false, false}, data));
  // Only the exit status is checked; the recovered content goes to /dev/null.
  ShellResult r = runShell("openssl cms -verify -binary -inform DER -purpose any -in " + shellQuote(detached) +
                           " -content " + shellQuote(dataFile) + " -certfile " + shellQuote(pki().pem("rsa")) +
                           " -CAfile " + shellQuote(ca) + " -out /dev/null");
  EXPECT_EQ(r.status, 0) << r.output;
  // Our own verifier agrees with both.
  legacy::Cert signer;
  EXPECT_TRUE(legacy::verifySignedData(bytes(readFile(attached)), {}, nullptr, 0x11, signer));
  // The serial was issued as 0x00A1B2 and reads back without the leading zero byte.
  EXPECT_EQ(signer.getSN(), "A1B2");
  const legacy::Cert given = cert("rsa");
  EXPECT_TRUE(legacy::verifySignedData(bytes(readFile(detached)), bytes(data), &given, 0x22, signer));
  // One extra content byte makes the detached signature fail.
  EXPECT_FALSE(legacy::verifySignedData(bytes(readFile(detached)), bytes(data + "x"), &given, 0x22, signer));
}

TEST_F(LegacyMessageTest, OpenSslRsaSignaturesVerify) {
  const std::string data = "signed by openssl cms\n";
  const std::string in = pki().path("cms-in.txt"), out = pki().path("cms-out.p7"), det = pki().path("cms-det.p7");
  writeFile(in, data);
  // OpenSSL signs with the leaf's PEM key file rather than the container, so the verifier is
  // checked on signatures it did not make.
  const std::string signerOpts = " -signer " + shellQuote(pki().pem("rsa")) + " -inkey " + shellQuote(pki().key("rsa"));
  mustRun("openssl cms -sign -binary -md sha1 -nodetach -outform DER" + signerOpts + " -in " + shellQuote(in) +
          " -out " + shellQuote(out));
  // smime -sign without -nodetach leaves the content out of the message, and -noattr drops the
  // signed attributes.
  mustRun("openssl smime -sign -binary -md sha1 -noattr -outform DER" + signerOpts + " -in " + shellQuote(in) +
          " -out " + shellQuote(det));
  const legacy::Cert rsa = cert("rsa"), other = cert("rsa2");
  legacy::Cert signer;
  const Bytes attached = bytes(readFile(out)), detached = bytes(readFile(det));
  EXPECT_TRUE(legacy::verifySignedData(attached, {}, nullptr, 0x11, signer));
  EXPECT_EQ(signer.getCertId(), rsa.getCertId());
  EXPECT_TRUE(legacy::verifySignedData(attached, {}, &rsa, 0x21, signer));
  // Naming the other RSA leaf as signer fails, and the failure leaves signer empty.
  EXPECT_FALSE(legacy::verifySignedData(attached, {}, &other, 0x21, signer));
  EXPECT_TRUE(signer.empty());
  EXPECT_TRUE(legacy::verifySignedData(detached, bytes(data), nullptr, 0x12, signer));
  EXPECT_FALSE(legacy::verifySignedData(detached, {}, nullptr, 0x11, signer));  // no content inside
  // Several rows: the last one decides.
  EXPECT_FALSE(legacy::verifySignedData(attached, bytes("other"), nullptr, 0x13, signer));
  EXPECT_TRUE(legacy::verifySignedData(attached, bytes(data), nullptr, 0x13, signer));
  EXPECT_FALSE(legacy::verifySignedData(attached, {}, nullptr, 0x1, signer));  // no signer source
}

TEST_F(LegacyMessageTest, Sm2SignaturesRoundTripAndVerifyWithOpenSslSm2) {
  const std::string data = "SM2 signed content";
  const legacy::Cert sm2 = cert("sm2"), other = cert("sm2b");
  legacy::Cert signer;
  const Bytes withCert = sign("sm2", code::kSm3, {}, data);
  EXPECT_TRUE(legacy::verifySignedData(withCert, {}, nullptr, 0x11, signer));
  EXPECT_EQ(signer.getSN(), "3003");
  const Bytes noCert = sign("sm2", code::kSm3, {true, true, false}, data);
  // Without an embedded certificate this verification finds no signer, yet the same message
  // verifies once the right certificate is passed in.
  EXPECT_FALSE(legacy::verifySignedData(noCert, {}, nullptr, 0x11, signer));
  EXPECT_TRUE(legacy::verifySignedData(noCert, {}, &sm2, 0x21, signer));
  EXPECT_FALSE(legacy::verifySignedData(noCert, {}, &other, 0x21, signer));
  const Bytes detached = sign("sm2", code::kSm3, {false, true, true}, data);
  EXPECT_FALSE(legacy::verifySignedData(detached, bytes(data), nullptr, 0x11, signer));
  EXPECT_TRUE(legacy::verifySignedData(detached, bytes(data), nullptr, 0x12, signer));
  const Bytes plain = sign("sm2", code::kSm3, {true, false, true}, data);
  EXPECT_TRUE(legacy::verifySignedData(plain, {}, nullptr, 0x11, signer));
  // kSm3WithZ is accepted for signing even though legacy::digest refuses it.
  EXPECT_TRUE(legacy::verifySignedData(sign("sm2", code::kSm3WithZ, {}, data), {}, nullptr, 0x11, signer));

  // OpenSSL's SM2 verifies the signed attributes with the same Z; the value keeps the fixed
  // 70-byte form even when r or s has its top bit set.
  FILE* f = fopen(pki().pem("sm2").c_str(), "r");
  X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
  fclose(f);
  EVP_PKEY* pub = X509_get0_pubkey(x);
  bool sawHighR = false;
  // r has its top bit set in about half of all signatures, so 24 tries leave roughly a one in 16
  // million chance that sawHighR stays false.
  for (int i = 0; i < 24 && !sawHighR; ++i) {
    PKCS7* p7 = parse(sign("sm2", code::kSm3, {}, data));
    ASSERT_NE(p7, nullptr);
    PKCS7_SIGNER_INFO* si = sk_PKCS7_SIGNER_INFO_value(p7->d.sign->signer_info, 0);
    const Bytes sig(si->enc_digest->data, si->enc_digest->data + si->enc_digest->length);
    // 70 = 2 + (2 + 32) + (2 + 32): 30 44, then 02 20 and r, then 02 20 and s, so s's header sits
    // at offsets 36 and 37.
    ASSERT_EQ(sig.size(), 70u);
    EXPECT_TRUE(std::equal(sig.begin(), sig.begin() + 4, Bytes{0x30, 0x44, 0x02, 0x20}.begin()));
    EXPECT_EQ(sig[36], 0x02);
    EXPECT_EQ(sig[37], 0x20);
    // Minimal DER would give an r with its top bit set a leading zero byte; finding it still at 32
    // bytes shows the fixed form.
    sawHighR = sig[4] >= 0x80;
    unsigned char* attrs = nullptr;
    // The signed attributes are re-encoded as the SET OF that the signature covers, not with the
    // implicit [0] tag they carry inside the message.
    const int attrLen = ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(si->auth_attr), &attrs,
                                      ASN1_ITEM_rptr(PKCS7_ATTR_VERIFY));
    ECDSA_SIG* es = ECDSA_SIG_new();
    // r starts at offset 4 and s at 38. BN_bin2bn drops leading zeros, so i2d_ECDSA_SIG yields the
    // minimal DER that OpenSSL's verifier reads.
    ECDSA_SIG_set0(es, BN_bin2bn(sig.data() + 4, 32, nullptr), BN_bin2bn(sig.data() + 38, 32, nullptr));
    unsigned char* der = nullptr;
    const int derLen = i2d_ECDSA_SIG(es, &der);
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new(pub, nullptr);
    // The distinguishing ID is passed as 16 bytes and set on the key context. That context is
    // attached before EVP_DigestVerifyInit, so OpenSSL's SM2 computes the same Z.
    EVP_PKEY_CTX_set1_id(pctx, kSm2DistId, 16);
    EVP_MD_CTX_set_pkey_ctx(md, pctx);
    EXPECT_EQ(EVP_DigestVerifyInit(md, nullptr, EVP_sm3(), nullptr, pub), 1);
    EXPECT_EQ(EVP_DigestVerify(md, der, size_t(derLen), attrs, size_t(attrLen)), 1);
    EVP_MD_CTX_free(md);
    // Freed separately because EVP_MD_CTX_set_pkey_ctx leaves ownership of the key context with
    // the caller.
    EVP_PKEY_CTX_free(pctx);
    OPENSSL_free(der);
    OPENSSL_free(attrs);
    ECDSA_SIG_free(es);
    PKCS7_free(p7);
  }
  EXPECT_TRUE(sawHighR);
  X509_free(x);
}

TEST_F(LegacyMessageTest, SigningRefusals) {
  auto k = key("rsa");
  const legacy::Cert rsa = cert("rsa");
  Bytes out;
  // 50 and 51 are the codes the RSA key test verifies SHA-256 and MD5 signatures with; building a
  // signed message refuses them.
  for (uint32_t bad : {32u, 35u, 50u, 51u, 52u})
    EXPECT_FALSE(legacy::buildSignedData(bytes("x"), rsa, k.get(), bad, {}, out)) << bad;
  EXPECT_FALSE(legacy::buildSignedData({}, rsa, k.get(), code::kSha1, {}, out));
  EXPECT_FALSE(legacy::buildSignedData(bytes("x"), rsa, nullptr, code::kSha1, {}, out));
  EXPECT_FALSE(legacy::buildSignedData(bytes("x"), legacy::Cert(), k.get(), code::kSha1, {}, out));
  // None of the refusals writes anything into out.
  EXPECT_TRUE(out.empty());
}

TEST_F(LegacyMessageTest, RsaEnvelopesOpenWithOpenSslAndTheirsWithOurs) {
  const std::string data = "enveloped for the RSA leaf\n";
  // 68 and 69 are the DES-EDE3 and AES-128-CBC codes of the cipher tests. The openssl command
  // loads its legacy provider next to the default one.
  for (uint32_t symm : {68u, 69u, 67u}) {
    SCOPED_TRACE(symm);
    Bytes env;
    ASSERT_TRUE(legacy::buildEnvelopedData(bytes(data), cert("rsa"), symm, env));
    const std::string path = file("rsa-env.p7", env);
    ShellResult r = runShell("openssl cms -decrypt -binary -inform DER -provider default -provider legacy -in " +
                             shellQuote(path) + " -recip " + shellQuote(pki().pem("rsa")) + " -inkey " +
                             shellQuote(pki().key("rsa")));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, data);
    Bytes plain;
    // "rsa2" is tried first and skipped, since its serial does not match the recipient.
    EXPECT_TRUE(legacy::openEnvelopedData(env, finder({"rsa2", "rsa"}), plain));
    EXPECT_EQ(str(plain), data);
  }
  const std::string in = pki().path("env-in.txt"), out = pki().path("env-out.p7");
  writeFile(in, data);
  // The message has two recipients; opening it with only "rsa" must pick that leaf's recipient
  // info out of them.
  mustRun("openssl cms -encrypt -binary -aes128 -outform DER -in " + shellQuote(in) + " -out " + shellQuote(out) + " " +
          shellQuote(pki().pem("rsa2")) + " " + shellQuote(pki().pem("rsa")));
  Bytes plain;
  EXPECT_TRUE(legacy::openEnvelopedData(bytes(readFile(out)), finder({"rsa"}), plain));
  EXPECT_EQ(str(plain), data);
  // A finder whose only leaf matches no recipient fails and leaves plain empty.
  EXPECT_FALSE(legacy::openEnvelopedData(bytes(readFile(out)), finder({"sm2"}), plain));
  EXPECT_TRUE(plain.empty());
}

TEST_F(LegacyMessageTest, Sm2EnvelopesRoundTripAndTheKeyOpensWithOpenSsl) {
  const std::string data = "enveloped for the SM2 leaf";
  for (uint32_t symm : {65u, 66u, 69u, 70u}) {
    SCOPED_TRACE(symm);
    Bytes env;
    ASSERT_TRUE(legacy::buildEnvelopedData(bytes(data), cert("sm2"), symm, env));
    Bytes plain;
    EXPECT_TRUE(legacy::openEnvelopedData(env, finder({"sm2b", "sm2"}), plain));
    EXPECT_EQ(str(plain), data);
    // sm2b alone matches no recipient, so the envelope stays closed.
    EXPECT_FALSE(legacy::openEnvelopedData(env, finder({"sm2b"}), plain));

    PKCS7* p7 = parse(env);
    ASSERT_NE(p7, nullptr);
    const X509_ALGOR* alg = p7->d.enveloped->enc_data->algorithm;
    const ASN1_OBJECT* obj = nullptr;
    int ptype = 0;
    const void* pval = nullptr;
    X509_ALGOR_get0(&obj, &ptype, &pval, alg);
    char oid[64];
    OBJ_obj2txt(oid, sizeof oid, obj, 1);
    // Code 69 carries the AES-128-CBC OID with a 16-byte IV as OCTET STRING parameter. The other
    // codes carry NULL parameters, and 65 and 66 both carry the OID that cipherOid(65) returns.
    if (symm == 69) {
      EXPECT_EQ(std::string(oid), "2.16.840.1.101.3.4.1.2");
      ASSERT_EQ(ptype, V_ASN1_OCTET_STRING);
      EXPECT_EQ(ASN1_STRING_length(static_cast<const ASN1_STRING*>(pval)), 16);
    } else {
      EXPECT_EQ(ptype, V_ASN1_NULL);
      if (symm != 70) {
        EXPECT_EQ(std::string(oid), "1.2.156.10197.1.104");
      }
    }
    // The session key is a GM/T 0009 SM2Cipher that OpenSSL's SM2 decrypts.
    const PKCS7_RECIP_INFO* ri = sk_PKCS7_RECIP_INFO_value(p7->d.enveloped->recipientinfo, 0);
    // The recipient's encrypted key is decrypted straight from the leaf's PEM key, bypassing the
    // container; each of the four codes must yield a 16-byte session key.
    FILE* f = fopen(pki().key("sm2").c_str(), "r");
    EVP_PKEY* priv = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    fclose(f);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(priv, nullptr);
    unsigned char sessionKey[64];
    size_t keyLen = sizeof sessionKey;
    ASSERT_EQ(EVP_PKEY_decrypt_init(ctx), 1);
    EXPECT_EQ(EVP_PKEY_decrypt(ctx, sessionKey, &keyLen, ri->enc_key->data, size_t(ri->enc_key->length)), 1);
    EXPECT_EQ(keyLen, 16u);
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(priv);
    PKCS7_free(p7);
  }
}

TEST_F(LegacyMessageTest, EnvelopeRefusalsAndBadMessages) {
  Bytes out;
  // Refused: empty content, codes 64 and 71 just outside the 65 to 70 range that the cipher tests
  // use, and a P-256 recipient whose key the legacy objects have no form for.
  EXPECT_FALSE(legacy::buildEnvelopedData({}, cert("rsa"), 69, out));
  EXPECT_FALSE(legacy::buildEnvelopedData(bytes("x"), cert("rsa"), 64, out));
  EXPECT_FALSE(legacy::buildEnvelopedData(bytes("x"), cert("rsa"), 71, out));
  EXPECT_FALSE(legacy::buildEnvelopedData(bytes("x"), cert("p256"), 69, out));
  Bytes env, signedMsg = sign("rsa", code::kSha1, {}, "x");
  ASSERT_TRUE(legacy::buildEnvelopedData(bytes("payload"), cert("rsa"), 69, env));
  legacy::Cert signer;
  Bytes plain;
  // Prefixes of 0, 1 and 20 bytes, half the message and all but one byte; each must fail for both
  // kinds of message.
  for (size_t len : {size_t(0), size_t(1), size_t(20), env.size() / 2, env.size() - 1}) {
    EXPECT_FALSE(legacy::openEnvelopedData(Bytes(env.begin(), env.begin() + long(len)), finder({"rsa"}), plain));
    EXPECT_FALSE(legacy::verifySignedData(Bytes(signedMsg.begin(), signedMsg.begin() + long(len)), {}, nullptr,
                                          0x11, signer));
  }
  // Each opener refuses the other kind of message.
  EXPECT_FALSE(legacy::openEnvelopedData(signedMsg, finder({"rsa"}), plain));  // not enveloped
  EXPECT_FALSE(legacy::verifySignedData(env, {}, nullptr, 0x11, signer));       // not signed
  // An unknown content cipher OID (AES-256-CBC here) finds no cipher and fails.
  PKCS7* p7 = parse(env);
  // V_ASN1_UNDEF leaves the replaced algorithm without parameters.
  X509_ALGOR_set0(p7->d.enveloped->enc_data->algorithm, OBJ_nid2obj(NID_aes_256_cbc), V_ASN1_UNDEF, nullptr);
  unsigned char* der = nullptr;
  const int n = i2d_PKCS7(p7, &der);
  EXPECT_FALSE(legacy::openEnvelopedData(Bytes(der, der + n), finder({"rsa"}), plain));
  OPENSSL_free(der);
  PKCS7_free(p7);
}

TEST(LegacySm2Forms, CipherToCspAndSignatureForms) {
  // A point whose x has a leading zero byte: found among the first multiples of G.
  EC_GROUP* g = EC_GROUP_new_by_curve_name(NID_sm2);
  EC_POINT* pt = EC_POINT_new(g);
  BIGNUM* k = BN_new();
  uint8_t xy[65];
  // Walks i·G for i = 1, 2, ...; about one point in 256 has a zero first x byte, so the loop ends
  // after a few hundred steps.
  for (unsigned long i = 1;; ++i) {
    BN_set_word(k, i);
    EC_POINT_mul(g, pt, k, nullptr, nullptr, nullptr);
    EC_POINT_point2oct(g, pt, POINT_CONVERSION_UNCOMPRESSED, xy, sizeof xy, nullptr);
    // xy[0] is the 0x04 prefix, x is xy[1..32] and y is xy[33..64]. A zero xy[1] with a nonzero
    // xy[2] makes x a 31-byte INTEGER. An xy[33] below 0x80 lets y be a 32-byte INTEGER without a
    // sign byte.
    if (xy[1] == 0 && xy[2] != 0 && xy[33] < 0x80) break;
  }
  BN_free(k);
  EC_POINT_free(pt);
  EC_GROUP_free(g);
  // SEQUENCE { INTEGER x (31 bytes), INTEGER y (32 bytes), OCTET STRING C3, OCTET STRING C2 }
  Bytes der = {0x30, 0, 0x02, 31};
  der.insert(der.end(), xy + 2, xy + 33);
  der.insert(der.end(), {0x02, 32});
  der.insert(der.end(), xy + 33, xy + 65);
  der.insert(der.end(), {0x04, 32});
  der.insert(der.end(), 32, 0xC3);
  der.insert(der.end(), {0x04, 5, 1, 2, 3, 4, 5});
  // The contents are 2+31, 2+32, 2+32 and 2+5 bytes, 108 in all, which fits the one-byte short
  // length form.
  der[1] = uint8_t(der.size() - 2);
  Bytes raw;
  ASSERT_TRUE(legacy::sm2CipherToCsp(der, raw));
  // 32 bytes each for x, y and C3, plus the 5 bytes of C2.
  ASSERT_EQ(raw.size(), 96u + 5u);
  // The 31-byte x comes back left-padded with a zero to 32 bytes.
  EXPECT_EQ(raw[0], 0);
  EXPECT_TRUE(std::equal(raw.begin() + 1, raw.begin() + 32, xy + 2));
  EXPECT_TRUE(std::equal(raw.begin() + 32, raw.begin() + 64, xy + 33));
  Bytes trailing = der;
  trailing.push_back(0);
  // A trailing byte after the SEQUENCE is refused, and so is a message cut one byte short.
  EXPECT_FALSE(legacy::sm2CipherToCsp(trailing, raw));
  EXPECT_FALSE(legacy::sm2CipherToCsp(Bytes(der.begin(), der.end() - 1), raw));
  Bytes swapped = der;
  // C2's tag lies 7 bytes from the end: tag, length and its 5 content bytes.
  swapped[der.size() - 7] = 0x02;  // C2 as an INTEGER
  EXPECT_FALSE(legacy::sm2CipherToCsp(swapped, raw));

  // 0x9C has its top bit set, yet the 70-byte message keeps r and s at 32 bytes each, and it
  // converts back to the same 64 bytes.
  Bytes rs(64, 0x9C), msg, back;
  ASSERT_TRUE(legacy::sm2SigCspToMessage(rs, msg));
  EXPECT_EQ(msg.size(), 70u);
  ASSERT_TRUE(legacy::sm2SigToRaw(msg, back));
  EXPECT_EQ(back, rs);
  // Raw signatures must be exactly 64 bytes, and 71 bytes are not the fixed message form.
  EXPECT_FALSE(legacy::sm2SigCspToMessage(Bytes(63, 1), msg));
  EXPECT_FALSE(legacy::sm2SigToRaw(Bytes(71, 0x30), back));
}

}  // namespace
}  // namespace sigvale::test
