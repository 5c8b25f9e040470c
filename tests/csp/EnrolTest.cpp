// Enrolment as a page runs it, against a CA run with the openssl command: request, chain
// installation, listing, signing checked by openssl, dual-certificate key import, decryption of
// what openssl (or our encryption routes) encrypted, and deletion.
#include <fmt/format.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>

#include "core/csp/CSPPrivateKey.h"
#include "core/pki/Cert.h"
#include "core/pki/SymmUtil.h"
#include "tests/csp/CspFixture.h"
#include "platform/text/Utf.h"
#include "tests/support/Shell.h"

namespace sigvale::test {
namespace {

// Holds one parameter set; label also names the generated test instance.
struct EnrolCase {
  const char* label;
  uint32_t keyAlg;    // 1 RSA-1024, 2 RSA-2048, 17 SM2
  bool envelope;      // gmmode asked for the encryption key
  uint32_t symmAlg;   // cipher of the enveloped private key
};

// Every key spec, provider, hash and openssl option below follows from keyAlg alone: 17 selects
// SM2 and anything else selects RSA.
class EnrolTest : public CspFixture, public ::testing::WithParamInterface<EnrolCase> {
 protected:
  bool sm2() const { return GetParam().keyAlg == 17; }
  // The RSA CA is always 2048-bit with SHA-256, whatever size the user key has.
  KeySpec caSpec() const { return sm2() ? KeySpec{"sm2", 0, ""} : KeySpec{"rsa", 2048, "sha256"}; }
  KeySpec userSpec() const {
    return sm2() ? KeySpec{"sm2", 0, ""} : KeySpec{"rsa", GetParam().keyAlg == 1 ? 1024 : 2048, "sha256"};
  }
  std::u16string prov() const { return sm2() ? kSm2Prov : kRsaProv; }
  uint32_t provType() const { return sm2() ? 1 : kRsaProvType; }
  uint32_t hashAlg() const { return sm2() ? 0x21 : 0x32; }
  std::string vfyopt() const { return sm2() ? std::string(" -vfyopt distid:") + kSm2DistId : ""; }

  // Sends data as a UTF-8 message and asks for Base64 output, which is decoded before returning.
  // extra is spliced into the JSON object as is, so it must begin with a comma. An answer without
  // result yields an empty string.
  std::string sign(const std::string& route, const std::string& certB64, const std::string& data,
                   const std::string& extra) {
    const auto a = call(route, fmt::format(R"({{"certStoreName":"My","b64cert":"{}","hashAlg":{},"inType":{},)"
                                           R"("inParam":"{}","outType":{},"outParam":""{}}})",
                                           certB64, hashAlg(), kUtf8Msg, data, kB64Msg, extra));
    EXPECT_EQ(retCode(a), 0u) << route;
    return a.HasMember("result") ? unb64(a["result"].GetString()) : "";
  }

  // who holds raw JSON members placed first in the object, and they choose how the route finds the
  // key. The cipher goes in as Base64 and the plaintext comes back as UTF-8 text.
  std::string decrypt(const std::string& route, const std::string& who, const std::string& cipher) {
    const auto a = call(route, fmt::format(R"({{{},"inType":{},"inParam":"{}","outType":{},"outParam":""}})", who,
                                           kB64Msg, b64(cipher), kUtf8Msg));
    EXPECT_EQ(retCode(a), 0u) << route;
    return a.HasMember("result") ? a["result"].GetString() : "";
  }

  // The CA side of a dual certificate: the encryption private key, enciphered with a fresh
  // symmetric key that is itself encrypted to the user's signature key.
  struct Envelope {
    std::string encSymmKey, iv, encPrivateKey;
  };
  // The key bytes are either the 32-byte SM2 scalar or the RSA PKCS#1 DER. They are enciphered
  // under a fixed 16-byte key and IV with the case's symmAlg. The symmetric key is then encrypted
  // to the signature certificate's public key, for the provider to unwrap with the signature key.
  Envelope envelopeKey(const std::string& encKeyPem, const Cert& signCert) {
    const std::string priv = privateKeyBytes(encKeyPem);
    const BinData symm(std::string_view("0123456789abcdef"));
    const BinData iv(std::string_view("fedcba9876543210"));
    BinData enc;
    EXPECT_EQ(SymmUtil::encrypt(symm, iv, BinData(priv), enc, GetParam().symmAlg), 0u);
    // In the envelope form the provider deciphers the 32 bytes of d in ECB without padding: the
    // first two blocks of the padded SM4-ECB text.
    if (sm2() && GetParam().envelope) enc.resize(32);
    BinData wrapped;
    EXPECT_EQ(signCert.getPublicKey()->encrypt(symm, wrapped), 0u);
    return {std::string(wrapped.view()), std::string(iv.view()), std::string(enc.view())};
  }
};

TEST_P(EnrolTest, RequestInstallSignDecryptDelete) {
  // CA: root -> intermediate -> user.
  pki().makeCa("root", caSpec(), "/C=CN/O=Acme/CN=Root CA");
  // The root signs the intermediate with serial 0x11 and CA constraints; the user certificate is
  // issued from the intermediate later.
  pki().issue("inter", caSpec(), "/C=CN/O=Acme/CN=Issuing CA", "root", caSpec(),
              "basicConstraints=critical,CA:TRUE\nkeyUsage=keyCertSign,cRLSign", "0x11");

  // 1. Request.
  auto a = call("/win/certStore/genCsr",
                fmt::format(R"({{"mode":1,"subject":"CN=Alice, O=Acme, C=CN","provName":"{}","provType":{},)"
                            R"("containerName":"ignored","keySpec":2,"keyAlg":{},"hashAlg":{},"opation":0}})",
                            u8(prov()), provType(), GetParam().keyAlg, hashAlg()));
  ASSERT_EQ(retCode(a), 0u);
  const std::string csrB64 = a["csrInfo"]["b64"].GetString();
  writeFile(pki().path("req.der"), unb64(csrB64));
  const std::string shown = mustRun("openssl req -inform DER -in " + shellQuote(pki().path("req.der")) +
                                    " -verify -noout -subject" + vfyopt());
  EXPECT_NE(shown.find("verify OK"), std::string::npos) << shown;
  // openssl prints the subject in encoding order, hence C, O, CN after the text order CN, O, C.
  EXPECT_NE(shown.find("C = CN, O = Acme, CN = Alice"), std::string::npos) << shown;

  // 2. Issue and install with the chain.
  const std::string userDer = issueFromCsr(csrB64, "user", "inter", caSpec());
  // crl2pkcs7 -nocrl packs the three certificates into a certificate-only PKCS#7 in DER, the form
  // installSignCert takes when installCertChain is true.
  mustRun("openssl crl2pkcs7 -nocrl -certfile " + shellQuote(pki().pem("root")) + " -certfile " +
          shellQuote(pki().pem("inter")) + " -certfile " + shellQuote(pki().pem("user")) + " -outform DER -out " +
          shellQuote(pki().path("chain.p7b")));
  a = call("/win/certStore/installSignCert",
           fmt::format(R"({{"certStoreName":"My","b64SignCertP7":"{}","b64SignCert":"","installCertChain":true,)"
                       R"("saveUserCertToCSP":true}})",
                       b64(readFile(pki().path("chain.p7b")))));
  ASSERT_EQ(retCode(a), 0u);
  EXPECT_TRUE(a["hasUserCert"].GetBool());
  EXPECT_EQ(a["importResult"].GetUint(), 0u);  // stored in the container, or a provider not asked
  const auto& where = a["certAndKeyInfo"]["priKeyInfo"];
  EXPECT_EQ(where["providerName"].GetString(), u8(prov()));
  const std::string container = where["containerName"].GetString();
  // The request sent "ignored" as containerName, yet the reported name has 36 characters, so the
  // route picks its own container name.
  EXPECT_EQ(container.size(), 36u);

  // Each of the three stores holds one certificate and the array follows the store order, so only
  // the user certificate in My has a key.
  a = call("/win/certStore/listCerts", R"({"certStoreNames":["Root","Ca","My"],"needB64":false})");
  ASSERT_EQ(retCode(a), 0u);
  ASSERT_EQ(a["certArr"].Size(), 3u);
  EXPECT_FALSE(a["certArr"][0]["hasKey"].GetBool());  // root in "Root"
  EXPECT_FALSE(a["certArr"][1]["hasKey"].GetBool());  // intermediate in "Ca"
  EXPECT_TRUE(a["certArr"][2]["hasKey"].GetBool());
  EXPECT_EQ(a["certArr"][2]["priKeyInfo"]["containerName"].GetString(), container);

  // 3. parseCert shows the key location; the signatures verify with openssl.
  const std::string userB64 = b64(userDer);
  a = call("/win/cert/parseCert", fmt::format(R"({{"certStoreNames":["Ca","My"],"b64Cert":"{}"}})", userB64));
  ASSERT_EQ(retCode(a), 0u);
  EXPECT_TRUE(a["certAndKeyInfo"]["hasKey"].GetBool());
  EXPECT_EQ(a["certAndKeyInfo"]["priKeyInfo"]["isSignKey"].GetBool(), true);

  const std::string data = "enrolment data";
  writeFile(pki().path("data"), data);
  // plainIsHash false makes the route hash the data itself. openssl then checks the signature with
  // the matching digest: SM3 with the distinguishing ID, or SHA-256.
  writeFile(pki().path("raw.sig"), sign("/win/sign/signRaw", userB64, data, R"(,"plainIsHash":false)"));
  const std::string dgst = sm2() ? std::string(" -sm3 -sigopt distid:") + kSm2DistId : " -sha256";
  EXPECT_EQ(runShell("openssl dgst" + dgst + " -verify " + shellQuote(pubKeyPem("user")) + " -signature " +
                     shellQuote(pki().path("raw.sig")) + " " + shellQuote(pki().path("data")))
                .status,
            0);
  const std::string p7 = sign("/win/sign/signPkcs7", userB64, data, R"(,"incAttr":true,"IncCtx":true,"IncCert":true)");
  // An SM2 PKCS#7 goes through the library's own verify route. An RSA one goes through openssl
  // cms, with the root and intermediate as trust anchors. -purpose any skips the purpose check and
  // -binary keeps the bytes unchanged, so the recovered content must equal data.
  if (sm2()) {
    a = call("/verify/verifyPkcs7Sign",
             fmt::format(R"({{"b64cert":"","verifyOption":17,"plainInType":{},"plainInParam":"",)"
                         R"("signInType":{},"signInParam":"{}"}})",
                         kUtf8Msg, kB64Msg, b64(p7)));
    EXPECT_EQ(retCode(a), 0u);
    EXPECT_TRUE(a["verifyResult"].GetBool());
  } else {
    writeFile(pki().path("signed.p7"), p7);
    writeFile(pki().path("cas.pem"), readFile(pki().pem("root")) + readFile(pki().pem("inter")));
    const auto r = runShell("openssl cms -verify -binary -inform DER -purpose any -in " +
                            shellQuote(pki().path("signed.p7")) + " -CAfile " + shellQuote(pki().path("cas.pem")) +
                            " -out " + shellQuote(pki().path("signed.out")));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(readFile(pki().path("signed.out")), data);
  }

  // 4. Dual certificate: the CA makes the encryption key pair and envelopes it.
  pki().issue("enc", userSpec(), "/C=CN/O=Acme/CN=Alice Enc", "inter", caSpec(), "keyUsage=keyEncipherment", "0x3001");
  // The encryption key pair is made by the CA with the user key spec, so its RSA size follows
  // keyAlg.
  const Envelope env = envelopeKey(pki().key("enc"), loadCert("user"));
  const std::string encB64 = b64(pki().der("enc"));
  a = call("/win/certStore/installEncCert",
           fmt::format(R"({{"certStoreName":"My","gmmode":{},"b64SignCert":"{}","b64EncCert":"{}",)"
                       R"("b64EncSymmKey":"{}","b64Iv":"{}","b64EncPrivateKey":"{}","symmAlg":{},"option":0}})",
                       GetParam().envelope, userB64, encB64, b64(env.encSymmKey), b64(env.iv),
                       b64(env.encPrivateKey), GetParam().symmAlg));
  ASSERT_EQ(retCode(a), 0u) << a["retMsg"].GetString();
  EXPECT_TRUE(a["certAndKeyInfo"]["hasKey"].GetBool());
  // The encryption key is stored beside the signature key: same container, with isSignKey false.
  EXPECT_FALSE(a["certAndKeyInfo"]["priKeyInfo"]["isSignKey"].GetBool());
  EXPECT_EQ(a["certAndKeyInfo"]["priKeyInfo"]["containerName"].GetString(), container);

  const std::string secret = "for Alice only";
  std::string rawCipher, p7Cipher;
  // SM2 ciphertexts come from the library's own encryption routes. RSA ones come from openssl, as
  // a raw pkeyutl block and an AES-128 S/MIME envelope.
  if (sm2()) {
    auto e = call("/enc/encRaw", fmt::format(R"({{"b64cert":"{}","inType":{},"inParam":"{}","outType":{},)"
                                             R"("outParam":""}})",
                                             encB64, kUtf8Msg, secret, kB64Msg));
    rawCipher = unb64(e["result"].GetString());
    e = call("/enc/encPkcs7", fmt::format(R"({{"b64cert":"{}","symmAlg":66,"inType":{},"inParam":"{}",)"
                                          R"("outType":{},"outParam":""}})",
                                          encB64, kUtf8Msg, secret, kB64Msg));
    p7Cipher = unb64(e["result"].GetString());
  } else {
    writeFile(pki().path("secret"), secret);
    mustRun("openssl pkeyutl -encrypt -certin -inkey " + shellQuote(pki().pem("enc")) + " -in " +
            shellQuote(pki().path("secret")) + " -out " + shellQuote(pki().path("secret.rsa")));
    mustRun("openssl smime -encrypt -binary -aes128 -outform DER -in " + shellQuote(pki().path("secret")) +
            " -out " + shellQuote(pki().path("secret.p7")) + " " + shellQuote(pki().pem("enc")));
    rawCipher = readFile(pki().path("secret.rsa"));
    p7Cipher = readFile(pki().path("secret.p7"));
  }
  // decRaw finds the key through one store and certificate, while decPkcs7 searches the listed
  // stores for a recipient that holds a key.
  EXPECT_EQ(decrypt("/win/dec/decRaw", R"("certStoreName":"My","b64cert":")" + encB64 + "\"", rawCipher), secret);
  EXPECT_EQ(decrypt("/win/dec/decPkcs7", R"("certStoreNames":["My"])", p7Cipher), secret);

  // 5. Deletion: without the key the container stays, with it the container goes.
  a = call("/win/certStore/delCert",
           fmt::format(R"({{"certStoreName":"My","b64Cert":"{}","delKey":false}})", encB64));
  // Deleting the encryption certificate without its key must leave the shared container, which
  // still holds the signature key.
  EXPECT_EQ(retCode(a), 0u);
  PriKeyInfo at{prov(), provType(), 1, u"", text::toU16(container), true};
  {
    CSPPrivateKey still;
    EXPECT_EQ(still.open(at), 0u);
  }
  // Deleting with delKey true removes the container. open then returns the same code as for a
  // container that was never created, and My is left empty.
  a = call("/win/certStore/delCert", fmt::format(R"({{"certStoreName":"My","b64Cert":"{}","delKey":true}})", userB64));
  EXPECT_EQ(retCode(a), 0u);
  CSPPrivateKey gone;
  EXPECT_EQ(gone.open(at), 0x02040002u);
  a = call("/win/certStore/listCerts", R"({"certStoreNames":["My"],"needB64":false})");
  EXPECT_EQ(a["certArr"].Size(), 0u);
}

// Four cases cover both RSA sizes and SM2 with and without the envelope form; the lambda uses
// label as the instance name.
INSTANTIATE_TEST_SUITE_P(Keys, EnrolTest,
                         ::testing::Values(EnrolCase{"Rsa1024", 1, false, 0x45},
                                           // RSA signature keys always take the plain form.
                                           EnrolCase{"Rsa2048", 2, true, 0x45},
                                           EnrolCase{"Sm2Plain", 17, false, 0x41},
                                           EnrolCase{"Sm2Envelope", 17, true, 0x41}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace sigvale::test
