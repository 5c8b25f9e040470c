// Enrolment with the legacy routes on the platform's software providers, RSA and SM2: a request
// from "/Csr/genCsr" checked and certified by the openssl command, the chain installed, then an
// encryption key pair made by the authority installed enveloped to the signing key, and the
// installed keys used. The other stores and routes see the results.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include "legacy/pki/CSPPrivateKey.h"
#include "legacy/pki/Sm2Forms.h"
#include "legacy/store/KeyPairRecord.h"
#include "legacy/store/StoreAccess.h"
#include "platform/registry/Registry.h"
#include "platform/text/Utf.h"
#include "tests/legacy_pki/LegacyPkiFixture.h"
#include "tests/legacy_store/LegacyRouteClient.h"
#include "tests/support/Shell.h"

namespace sigvale::test {
namespace {

struct KeyKind {
  std::string name;
  bool sm2;
  uint32_t keySpec;
  uint32_t keyAlg;
  uint32_t opation = 0;  // extra generation flags (1: exportable)
};

class EnrolmentTest : public LegacyPkiTest {
 protected:
  static std::u16string prov(bool sm2) { return sm2 ? kLegacySm2Prov : kLegacyRsaProv; }
  static uint32_t provType(bool sm2) { return sm2 ? kLegacySm2ProvType : kLegacyRsaProvType; }
  static const KeySpec& caSpec(bool sm2) {
    static const KeySpec rsa{"rsa", 2048, "sha256"}, sm2ca{"sm2"};
    return sm2 ? sm2ca : rsa;
  }

  static std::string genCsr(const KeyKind& k, const std::string& subject) {
    const auto d = callLegacy("/Csr/genCsr", R"({"mode":1,"subject":")" + subject + R"(","provName":")" +
                                                 text::toU8(prov(k.sm2)) + R"(","provType":)" +
                                                 std::to_string(provType(k.sm2)) + R"(,"containerName":"","keySpec":)" +
                                                 std::to_string(k.keySpec) + R"(,"keyAlg":)" + std::to_string(k.keyAlg) +
                                                 R"(,"hashAlg":33,"opation":)" + std::to_string(k.opation) + "}");
    EXPECT_EQ(retCode(d), 0u);
    if (retCode(d) != 0) return {};
    EXPECT_EQ(member(d["csrInfo"]["subject"], "dn"), "CN=" + subject);
    return unb64(member(d["csrInfo"], "b64"));
  }

  // The authority certifies the request; `openssl x509 -req` refuses a request whose signature
  // does not verify.
  static void certify(const KeyKind& k, const std::string& csrDer, const std::string& out) {
    const std::string csr = pki().path(out + ".csr.der");
    writeFile(csr, csrDer);
    const std::string ca = k.sm2 ? "sm2ca" : "rsaca";
    std::string cmd = "openssl x509 -req -inform DER -in " + shellQuote(csr) + " -CA " + shellQuote(pki().pem(ca)) +
                      " -CAkey " + shellQuote(pki().key(ca)) + OpenSslPki::signOptions(caSpec(k.sm2)) +
                      " -set_serial 0x7007 -days 30 -out " + shellQuote(pki().pem(out));
    if (k.sm2) cmd += std::string(" -vfyopt distid:") + kSm2DistId;
    mustRun(cmd);
  }

  static std::string chainP7(const std::string& user, const std::string& ca) {
    const std::string out = pki().path(user + ".p7b");
    mustRun("openssl crl2pkcs7 -nocrl -certfile " + shellQuote(pki().pem(user)) + " -certfile " +
            shellQuote(pki().pem(ca)) + " -outform DER -out " + shellQuote(out));
    return readFile(out);
  }

  // openssl pkeyutl -encrypt to a certificate's key: SM2Cipher DER, or RSA PKCS#1 v1.5 big-endian.
  static std::string encryptTo(const std::string& certName, const std::string& plain) {
    const std::string in = pki().path(certName + ".plain"), out = pki().path(certName + ".cipher");
    writeFile(in, plain);
    mustRun("openssl pkeyutl -encrypt -certin -inkey " + shellQuote(pki().pem(certName)) + " -in " + shellQuote(in) +
            " -out " + shellQuote(out));
    return readFile(out);
  }

  // The private key the authority sends: SM2 scalar (32 bytes) or DER RSAPrivateKey.
  static std::string privateKeyBytes(const std::string& name, bool sm2) {
    if (!sm2) {
      const std::string out = pki().path(name + ".rsapriv.der");
      mustRun("openssl rsa -in " + shellQuote(pki().key(name)) + " -traditional -outform DER -out " + shellQuote(out));
      return readFile(out);
    }
    FILE* f = fopen(pki().key(name).c_str(), "r");
    EVP_PKEY* k = f ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr) : nullptr;
    if (f) fclose(f);
    BIGNUM* d = nullptr;
    std::string out(32, '\0');
    if (k == nullptr || EVP_PKEY_get_bn_param(k, OSSL_PKEY_PARAM_PRIV_KEY, &d) != 1) ADD_FAILURE() << "SM2 key";
    else BN_bn2binpad(d, reinterpret_cast<unsigned char*>(out.data()), 32);
    BN_clear_free(d);
    EVP_PKEY_free(k);
    return out;
  }

  static std::string aes128Cbc(const std::string& key, const std::string& iv, const std::string& plain) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::string out(plain.size() + 16, '\0');
    int n = 0, tail = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                       reinterpret_cast<const unsigned char*>(iv.data()));
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                      reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(n + tail));
    return out;
  }

  static std::string randomText(size_t n) {
    std::string s(n, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(s.data()), static_cast<int>(n));
    return s;
  }

  // The key of an installed certificate opens what OpenSSL enciphered to that certificate.
  static void expectKeyOpens(const rapidjson::Value& certInfo, const std::string& certName, bool sm2) {
    legacy::CSPPrivateKey k;
    ASSERT_TRUE(k.open(text::toU16(member(certInfo, "keyStoreName")), certInfo["keyStoreType"].GetUint(),
                       text::toU16(member(certInfo, "certContainerName")), certInfo["certKeySpec"].GetUint()));
    const std::string secret = "enveloped secret";
    const std::string c = encryptTo(certName, secret);
    legacy::Bytes cipher(c.begin(), c.end()), provForm, plain;
    if (sm2) ASSERT_TRUE(legacy::sm2CipherToCsp(cipher, provForm));
    else provForm.assign(cipher.rbegin(), cipher.rend());
    ASSERT_TRUE(k.decrypt(provForm, plain));
    EXPECT_EQ(str(plain), secret);
  }

  static void enrol(const KeyKind& k) {
    const std::string user = "enrol_" + k.name, ca = k.sm2 ? "sm2ca" : "rsaca";
    const std::string csr = genCsr(k, "Enrol " + k.name);
    ASSERT_FALSE(csr.empty());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(csr.data());
    X509_REQ* req = d2i_X509_REQ(nullptr, &p, static_cast<long>(csr.size()));
    ASSERT_NE(req, nullptr);
    EXPECT_EQ(X509_REQ_get_version(req), 1);
    if (k.sm2) {
      const ASN1_BIT_STRING* sig = nullptr;
      X509_REQ_get0_signature(req, &sig, nullptr);
      EXPECT_EQ(ASN1_STRING_length(sig), 70);
      const void* param = nullptr;
      int ptype = 0;
      ASN1_OBJECT* keyAlg = nullptr;
      X509_ALGOR* pa = nullptr;
      X509_PUBKEY_get0_param(&keyAlg, nullptr, nullptr, &pa, X509_REQ_get_X509_PUBKEY(req));
      char oid[64];
      OBJ_obj2txt(oid, sizeof oid, keyAlg, 1);
      EXPECT_STREQ(oid, "1.2.840.10045.2.1");
      X509_ALGOR_get0(nullptr, &ptype, &param, pa);
      ASSERT_EQ(ptype, V_ASN1_OBJECT);
      OBJ_obj2txt(oid, sizeof oid, static_cast<const ASN1_OBJECT*>(param), 1);
      EXPECT_STREQ(oid, "1.2.156.10197.1.301");
    }
    X509_REQ_free(req);
    certify(k, csr, user);

    // The chain: the user certificate goes to "My" with its key, the self-signed authority to "Root".
    const auto signDoc = callLegacy("/InstallSignCert/installSignCert",
                        R"({"certStoreName":"My","caCertStoreName":"Ca","b64SignCertP7":")" +
                            b64(chainP7(user, ca)) + "\"}");
    ASSERT_EQ(retCode(signDoc), 0u) << member(signDoc, "retMsg");
    const rapidjson::Value& signInfo = signDoc["certInfo"];
    EXPECT_EQ(unb64(member(signInfo, "b64")), pki().der(user));
    EXPECT_EQ(member(signInfo, "keyStoreName"), text::toU8(prov(k.sm2)));
    EXPECT_EQ(signInfo["certKeySpec"].GetUint(), k.keySpec);
    const std::string signContainer = member(signInfo, "certContainerName");
    EXPECT_EQ(signContainer.size(), 36u);
    expectStored("Root", cert(ca).getCertId());
    expectStored("My", cert(user).getCertId());

    // The record names that container under the digest of the public key.
    legacy::KeyPlace place;
    ASSERT_TRUE(legacy::getKeyRecord(*cert(user).getPublicKey(), place));
    EXPECT_EQ(text::toU8(place.container), signContainer);
    std::u16string recordId, path;
    ASSERT_TRUE(legacy::keyRecordPath(*cert(user).getPublicKey(), recordId, path));
    EXPECT_EQ(recordId.size(), 28u);

    // The encryption key pair made by the authority, enveloped to the signing key.
    const std::string enc = user + "_enc";
    pki().issue(enc, k.sm2 ? KeySpec{"sm2"} : KeySpec{"rsa", 2048, "sha256"}, "/CN=Enrol " + k.name, ca, caSpec(k.sm2),
                "keyUsage=keyEncipherment", "0x7008");
    const std::string session = randomText(16), iv = randomText(16);
    const std::string encReq =
        R"({"certStoreName":"My","mode":1,"b64SignCert":")" + b64(pki().der(user)) + R"(","b64UserSeal":")" +
        b64(encryptTo(user, session)) + R"(","b64EncUserCert":")" + b64(pki().der(enc)) +
        R"(","b64EncUserPrivateKey":")" + b64(aes128Cbc(session, iv, privateKeyBytes(enc, k.sm2))) +
        R"(","symmAlg":69,"b64IV":")" + b64(iv) + "\"}";
    const auto encDoc = callLegacy("/InstallEncCert/installEncCert", encReq);
    ASSERT_EQ(retCode(encDoc), 0u) << member(encDoc, "retMsg");
    const rapidjson::Value& encInfo = encDoc["certInfo"];
    EXPECT_EQ(encInfo["certKeySpec"].GetUint(), 1u);
    // A signature key shares its container; an exchange key keeps its own and the new key gets one.
    EXPECT_EQ(member(encInfo, "certContainerName") == signContainer, k.keySpec == 2);
    expectKeyOpens(encInfo, enc, k.sm2);
    expectKeyOpens(signInfo, user, k.sm2);
    EXPECT_EQ(rawLegacy("/InstallEncCert/installEncCert", encReq),
              R"({"retCode":4278190081,"retMsg":"error in install enc cert"})");
    // A renewed encryption certificate for the same key joins the key where it already is.
    const std::string renewed = enc + "_renewed", renewedCsr = pki().path(renewed + ".csr");
    mustRun("openssl req -new -key " + shellQuote(pki().key(enc)) + OpenSslPki::signOptions(caSpec(k.sm2)) +
            " -subj " + shellQuote("/CN=Enrol " + k.name) + " -out " + shellQuote(renewedCsr));
    mustRun("openssl x509 -req -in " + shellQuote(renewedCsr) + " -CA " + shellQuote(pki().pem(ca)) + " -CAkey " +
            shellQuote(pki().key(ca)) + OpenSslPki::signOptions(caSpec(k.sm2)) + " -set_serial 0x7009 -days 60" +
            (k.sm2 ? std::string(" -vfyopt distid:") + kSm2DistId : std::string()) + " -out " +
            shellQuote(pki().pem(renewed)));
    std::string renewReq = encReq;
    const std::string encB64 = b64(pki().der(enc));
    renewReq.replace(renewReq.find(encB64), encB64.size(), b64(pki().der(renewed)));
    const auto renewDoc = callLegacy("/InstallEncCert/installEncCert", renewReq);
    ASSERT_EQ(retCode(renewDoc), 0u) << member(renewDoc, "retMsg");
    EXPECT_EQ(member(renewDoc["certInfo"], "certContainerName"), member(encInfo, "certContainerName"));
    EXPECT_EQ(unb64(member(renewDoc["certInfo"], "b64")), pki().der(renewed));

    // Both certificates described from the store, then removed.
    for (const std::string& name : {user, enc}) {
      auto d = callLegacy("/Certificate/parseCert", R"({"certStoreNameArr":["My"],"b64Cert":")" + b64(pki().der(name)) + "\"}");
      EXPECT_EQ(member(d["certInfo"], "certStoreName"), "My");
      EXPECT_EQ(d["certInfo"]["pubKeyAlg"].GetUint(), k.sm2 ? 17u : 2u);
      d = callLegacy("/Certificate/deleteCert",
                     R"({"certStore":["My"],"certIDArr":[")" + cert(name).getCertId() + "\"]}");
      EXPECT_EQ(retCode(d), 0u);
    }
  }

  // Containers of the SM2 software provider (kept in the user's registry hive).
  static size_t sm2Containers() {
    platform::RegKey k;
    std::vector<std::u16string> names;
    k.open(HKEY_CURRENT_USER, std::u16string(u"Software\\Sigvale\\Crypto\\Containers\\") + kLegacySm2Prov);
    k.subKeyNames(names);
    return names.size();
  }

  static void expectStored(const std::string& store, const std::string& certId) {
    const auto d = callLegacy("/CertStore/listCerts", R"({"certStoreName":")" + store + R"(","needB64":false})");
    bool found = false;
    for (const auto& c : d["certArr"].GetArray()) found |= member(c, "certID") == certId;
    EXPECT_TRUE(found) << store;
  }
};

TEST_F(EnrolmentTest, Sm2SignatureKey) { enrol({"sm2", true, 2, 17}); }

TEST_F(EnrolmentTest, RsaExchangeKey) { enrol({"rsa", false, 1, 2}); }

// A Microsoft provider's signature key opens the seal through an exchange key of the same
// material; the encryption key then takes the container's exchange slot.
TEST_F(EnrolmentTest, RsaSignatureKeyOfAMicrosoftProvider) { enrol({"rsasig", false, 2, 2, 1}); }

// Mode 2: the provider unwraps the session key (SIMPLEBLOB, SM4) and with it the private key.
TEST_F(EnrolmentTest, Sm2KeyUnwrappedByTheProvider) {
  ASSERT_TRUE(legacy::addCertWithKey(u"Mode2", cert("sm2"), {kLegacySm2Prov, kLegacySm2ProvType, u"sm2", 1}));
  const std::string enc = "mode2_enc";
  pki().issue(enc, KeySpec{"sm2"}, "/CN=Mode Two", "sm2ca", caSpec(true), "keyUsage=keyEncipherment", "0x7010");
  const std::string session = randomText(16);
  const std::string plainD = pki().path("mode2.d"), wrappedD = pki().path("mode2.wrapped");
  writeFile(plainD, privateKeyBytes(enc, true));
  std::string hexKey;
  for (unsigned char c : session) hexKey += "0123456789abcdef"[c >> 4], hexKey += "0123456789abcdef"[c & 15];
  mustRun("openssl enc -sm4-ecb -nopad -K " + hexKey + " -in " + shellQuote(plainD) + " -out " + shellQuote(wrappedD));
  const std::string req = R"({"certStoreName":"Mode2","mode":2,"b64SignCert":")" + b64(pki().der("sm2")) +
                          R"(","b64UserSeal":")" + b64(encryptTo("sm2", session)) + R"(","b64EncUserCert":")" +
                          b64(pki().der(enc)) + R"(","b64EncUserPrivateKey":")" + b64(readFile(wrappedD)) +
                          R"(","symmAlg":26144,"b64IV":""})";
  const auto d = callLegacy("/InstallEncCert/installEncCert", req);
  ASSERT_EQ(retCode(d), 0u) << member(d, "retMsg");
  EXPECT_NE(member(d["certInfo"], "certContainerName"), "sm2");
  expectKeyOpens(d["certInfo"], enc, true);
}

TEST_F(EnrolmentTest, InstallEncCertAnswersItsCodes) {
  ASSERT_TRUE(legacy::addCertWithKey(u"FailEnc", cert("sm2b"), {kLegacySm2Prov, kLegacySm2ProvType, u"sm2b", 1}));
  const std::string session = randomText(16), iv = randomText(16), goodSeal = encryptTo("sm2b", session);
  const auto request = [&](const std::string& signCert, uint32_t mode, const std::string& encCert,
                           const std::string& seal, const std::string& encKey) {
    return rawLegacy("/InstallEncCert/installEncCert",
                     R"({"certStoreName":"FailEnc","mode":)" + std::to_string(mode) + R"(,"b64SignCert":")" +
                         b64(signCert) + R"(","b64UserSeal":")" + b64(seal) + R"(","b64EncUserCert":")" +
                         b64(encCert) + R"(","b64EncUserPrivateKey":")" + b64(encKey) + R"(","symmAlg":69,"b64IV":")" +
                         b64(iv) + "\"}");
  };
  const std::string err = R"(,"retMsg":"error in install enc cert"})";
  const std::string signer = pki().der("sm2b"), enc = pki().der("sm2"), wrongKey = aes128Cbc(session, iv, randomText(32));
  EXPECT_EQ(request(signer, 1, "no certificate", goodSeal, wrongKey), R"({"retCode":4278190084)" + err);
  EXPECT_EQ(request(pki().der("rsa2"), 1, enc, goodSeal, wrongKey), R"({"retCode":4278190082)" + err);
  EXPECT_EQ(request("no certificate", 1, enc, goodSeal, wrongKey), R"({"retCode":4278190082)" + err);
  EXPECT_EQ(request(signer, 3, enc, goodSeal, wrongKey), R"({"retCode":4278190083)" + err);
  // A seal the signing key cannot open, or a private key that is not the certificate's: nothing
  // is installed and no container is left behind.
  const size_t containersBefore = sm2Containers();
  EXPECT_EQ(request(signer, 1, enc, goodSeal, wrongKey), R"({"retCode":4278190085)" + err);
  EXPECT_EQ(request(signer, 1, enc, "bad seal", wrongKey), R"({"retCode":4278190085)" + err);
  EXPECT_EQ(request(signer, 2, enc, "bad seal", randomText(32)), R"({"retCode":4278190085)" + err);
  EXPECT_EQ(sm2Containers(), containersBefore);
  legacy::StoreCertInfo r;
  EXPECT_FALSE(legacy::findCert({u"FailEnc"}, cert("sm2"), r));
}

}  // namespace
}  // namespace sigvale::test
