// Enrolment with the legacy routes on the platform's software providers, RSA and SM2: a request
// from "/Csr/genCsr" checked and certified by the openssl command, the chain installed, then an
// encryption key pair made by the authority installed enveloped to the signing key, and the
// installed keys used by the payload routes, OpenSSL checking what they make and making what
// they check. The other stores and routes see the results.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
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
#include "tests/legacy_store/LiveLegacyServer.h"
#include "tests/support/Shell.h"

namespace sigvale::test {
namespace {

// Describes one enrolment case: `sm2` picks the SM2 provider, authority, hash and signature forms
// over the RSA ones. `keySpec` is checked against the installed certificate, and a value of 2
// makes the encryption key share the signing key's container. `keyAlg` goes to the request route
// and is the value "/Certificate/parseCert" reports as pubKeyAlg (17 or 2).
struct KeyKind {
  std::string name;
  bool sm2;
  uint32_t keySpec;
  uint32_t keyAlg;
  uint32_t opation = 0;  // extra generation flags (1: exportable)
};

// Every helper is static and works on the fixture's `pki()` files, so the tests share one set of
// certificates and keys. The route helpers switch between the in-process dispatch and a live
// server through `live_`.
class EnrolmentTest : public LegacyPkiTest {
 protected:
  // Routes go through the dispatch, or through the live object while one is set.
  static inline LiveLegacyServer* live_ = nullptr;
  // Returns the raw answer text, which the failure checks compare byte for byte against a whole
  // JSON answer.
  static std::string routeText(const std::string& path, const std::string& params) {
    return live_ ? live_->reqHdl(path, params) : rawLegacy(path, params);
  }
  // Same switch as `routeText`, but parsed. The dispatch path comes back already parsed from
  // `callLegacy`.
  static rapidjson::Document route(const std::string& path, const std::string& params) {
    if (!live_) return callLegacy(path, params);
    const std::string answer = live_->reqHdl(path, params);
    rapidjson::Document d;
    d.Parse(answer.c_str());
    EXPECT_FALSE(d.HasParseError()) << path << ": " << answer;
    // A malformed or non-object answer becomes an empty object, so later member lookups and
    // `retCode` fail as test expectations instead of running on a null document.
    if (d.HasParseError() || !d.IsObject()) d.SetObject();
    return d;
  }
  static std::u16string prov(bool sm2) { return sm2 ? kLegacySm2Prov : kLegacyRsaProv; }
  static uint32_t provType(bool sm2) { return sm2 ? kLegacySm2ProvType : kLegacyRsaProvType; }
  // Function-local statics, so the returned references stay valid for the whole run: RSA 2048 with
  // sha256 for the RSA authority, default options for the SM2 one.
  static const KeySpec& caSpec(bool sm2) {
    static const KeySpec rsa{"rsa", 2048, "sha256"}, sm2ca{"sm2"};
    return sm2 ? sm2ca : rsa;
  }

  // Mode 1 with an empty container name asks the route to make a new key pair, unlike the
  // existing-container mode exercised in the failure tests. The subject is pasted into the JSON
  // unescaped, so it must hold no quote or backslash.
  static std::string genCsr(const KeyKind& k, const std::string& subject) {
    const auto d = route("/Csr/genCsr", R"({"mode":1,"subject":")" + subject + R"(","provName":")" +
                                                 text::toU8(prov(k.sm2)) + R"(","provType":)" +
                                                 std::to_string(provType(k.sm2)) + R"(,"containerName":"","keySpec":)" +
                                                 std::to_string(k.keySpec) + R"(,"keyAlg":)" + std::to_string(k.keyAlg) +
                                                 R"(,"hashAlg":33,"opation":)" + std::to_string(k.opation) + "}");
    EXPECT_EQ(retCode(d), 0u);
    // An empty result is the failure signal; `enrol` asserts on it before parsing.
    if (retCode(d) != 0) return {};
    // The route must echo the subject back as a single CN.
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
    // SM2 request signatures are computed over the distinguishing ID, so openssl needs the same ID
    // to check the request before it signs the certificate.
    if (k.sm2) cmd += std::string(" -vfyopt distid:") + kSm2DistId;
    mustRun(cmd);
  }

  // Builds a certificates-only PKCS#7 (no signers, no CRLs) holding the user certificate and then
  // the authority, which is the chain form "/InstallSignCert/installSignCert" takes.
  static std::string chainP7(const std::string& user, const std::string& ca) {
    const std::string out = pki().path(user + ".p7b");
    mustRun("openssl crl2pkcs7 -nocrl -certfile " + shellQuote(pki().pem(user)) + " -certfile " +
            shellQuote(pki().pem(ca)) + " -outform DER -out " + shellQuote(out));
    return readFile(out);
  }

  // openssl pkeyutl -encrypt to a certificate's key: SM2Cipher DER, or RSA PKCS#1 v1.5 big-endian.
  static std::string encryptTo(const std::string& certName, const std::string& plain) {
    // Files are named after the certificate, so a later call for the same name overwrites the
    // earlier plaintext and ciphertext.
    const std::string in = pki().path(certName + ".plain"), out = pki().path(certName + ".cipher");
    writeFile(in, plain);
    mustRun("openssl pkeyutl -encrypt -certin -inkey " + shellQuote(pki().pem(certName)) + " -in " + shellQuote(in) +
            " -out " + shellQuote(out));
    return readFile(out);
  }

  // The private key the authority sends: SM2 scalar (32 bytes) or DER RSAPrivateKey.
  static std::string privateKeyBytes(const std::string& name, bool sm2) {
    // RSA: openssl writes the traditional PKCS#1 RSAPrivateKey DER rather than a PKCS#8 wrapper.
    if (!sm2) {
      const std::string out = pki().path(name + ".rsapriv.der");
      mustRun("openssl rsa -in " + shellQuote(pki().key(name)) + " -traditional -outform DER -out " + shellQuote(out));
      return readFile(out);
    }
    FILE* f = fopen(pki().key(name).c_str(), "r");
    EVP_PKEY* k = f ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr) : nullptr;
    if (f) fclose(f);
    BIGNUM* d = nullptr;
    // Starts as 32 zero bytes, so on a read failure the caller still gets a fixed-size value, with
    // the failure recorded.
    std::string out(32, '\0');
    if (k == nullptr || EVP_PKEY_get_bn_param(k, OSSL_PKEY_PARAM_PRIV_KEY, &d) != 1) ADD_FAILURE() << "SM2 key";
    else BN_bn2binpad(d, reinterpret_cast<unsigned char*>(out.data()), 32);
    BN_clear_free(d);
    EVP_PKEY_free(k);
    return out;
  }

  static std::string aes128Cbc(const std::string& key, const std::string& iv, const std::string& plain) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // CBC with PKCS padding adds 1 to 16 bytes. A 32-byte SM2 scalar encrypts to 48 bytes, one
    // block of pure padding, and the buffer is sized for the worst case.
    std::string out(plain.size() + 16, '\0');
    int n = 0, tail = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                       reinterpret_cast<const unsigned char*>(iv.data()));
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                      reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    // Trims to what Update and Final actually wrote.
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
    // The key is located only through the store name, type, container and key spec the route
    // reported, so this checks the reported place as well as the key.
    ASSERT_TRUE(k.open(text::toU16(member(certInfo, "keyStoreName")), certInfo["keyStoreType"].GetUint(),
                       text::toU16(member(certInfo, "certContainerName")), certInfo["certKeySpec"].GetUint()));
    const std::string secret = "enveloped secret";
    const std::string c = encryptTo(certName, secret);
    legacy::Bytes cipher(c.begin(), c.end()), provForm, plain;
    // The SM2 ciphertext is converted from OpenSSL's DER form to the provider's layout. RSA
    // ciphertext is byte-reversed because openssl writes it big-endian and the provider takes the
    // opposite order.
    if (sm2) ASSERT_TRUE(legacy::sm2CipherToCsp(cipher, provForm));
    else provForm.assign(cipher.rbegin(), cipher.rend());
    ASSERT_TRUE(k.decrypt(provForm, plain));
    EXPECT_EQ(str(plain), secret);
  }

  // Carriers: UTF-8 text in, Base64 text in or out.
  static constexpr const char* kTextIn = R"("inType":524289,"inParam":")";
  static constexpr const char* kB64In = R"("inType":131073,"inParam":")";
  static constexpr const char* kB64Out = R"(","outType":131073,"outParam":""})";

  // Signs with the certificate found by ID in "My". `bSignP7` chooses a signedData message over a
  // bare signature; the signature comes back as Base64.
  static std::string signRequest(const std::string& certId, uint32_t hash, bool p7, const std::string& text) {
    return R"({"certStore":["My"],"certIDArr":[")" + certId + R"("],"hash":)" + std::to_string(hash) +
           R"(,"bSignHash":false,"bSignP7":)" + (p7 ? "true" : "false") +
           R"(,"bAttr":true,"bIncCtx":true,"bIncCert":true,)" + kTextIn + text + kB64Out;
  }
  // For plain checks the certificate and signature travel as Base64 and the signed text as UTF-8;
  // for PKCS#7 checks the callers leave the certificate and text empty.
  static std::string verifyRequest(bool p7, uint32_t hash, uint32_t option, const std::string& certDer,
                                   const std::string& sig, const std::string& text) {
    return std::string(R"({"isHashSign":false,"isPkcs7":)") + (p7 ? "true" : "false") + R"(,"hash":)" +
           std::to_string(hash) + R"(,"verifyOption":)" + std::to_string(option) + R"(,"b64Cert":")" + b64(certDer) +
           R"(","signInType":131073,"signInParam":")" + b64(sig) + R"(","plainInType":524289,"plainInParam":")" +
           text + "\"}";
  }
  // Records a failure on a non-zero code but still returns the decoded `result`, which is then
  // empty or unrelated and fails the comparison that follows.
  static std::string resultOf(const rapidjson::Document& d) {
    EXPECT_EQ(retCode(d), 0u) << member(d, "retMsg");
    return unb64(member(d, "result"));
  }

  // SM2 signatures: r || s as the routes take it, DER as OpenSSL writes it.
  static std::string sm2RsToDer(const std::string& rs) {
    // Takes the first 64 bytes as r (32) and s (32); the input must hold at least that many.
    ECDSA_SIG* sig = ECDSA_SIG_new();
    const auto* p = reinterpret_cast<const unsigned char*>(rs.data());
    ECDSA_SIG_set0(sig, BN_bin2bn(p, 32, nullptr), BN_bin2bn(p + 32, 32, nullptr));
    unsigned char* der = nullptr;
    const int n = i2d_ECDSA_SIG(sig, &der);
    // A failed encoding yields an empty string rather than a negative length.
    std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(n > 0 ? n : 0));
    OPENSSL_free(der);
    ECDSA_SIG_free(sig);
    return out;
  }
  static std::string sm2DerToRs(const std::string& der) {
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
    // Each half is left-padded to 32 bytes, so a short r or s still gives the 64-byte r || s the
    // routes expect.
    std::string out(64, '\0');
    if (sig == nullptr) ADD_FAILURE() << "not an ECDSA-Sig-Value";
    else {
      BN_bn2binpad(ECDSA_SIG_get0_r(sig), reinterpret_cast<unsigned char*>(out.data()), 32);
      BN_bn2binpad(ECDSA_SIG_get0_s(sig), reinterpret_cast<unsigned char*>(out.data()) + 32, 32);
    }
    ECDSA_SIG_free(sig);
    return out;
  }
  static std::string dgstOptions(bool sm2) {
    // SM2 uses SM3 with the distinguishing ID, matching the route's hash 33. RSA uses SHA-1, the
    // digest this test pairs with hash 49.
    return sm2 ? std::string(" -sm3 -sigopt distid:") + kSm2DistId : std::string(" -sha1");
  }
  // openssl dgst -verify of a plain signature the routes made with the certificate's key.
  static ShellResult opensslVerify(const std::string& certName, bool sm2, const std::string& sig,
                                   const std::string& text) {
    const std::string pub = pki().path(certName + ".pub"), sigFile = pki().path(certName + ".sig"),
                      in = pki().path(certName + ".signed");
    mustRun("openssl x509 -in " + shellQuote(pki().pem(certName)) + " -pubkey -noout -out " + shellQuote(pub));
    // openssl dgst reads SM2 signatures as DER, so the route's r || s is converted first; RSA
    // signatures are written unchanged.
    writeFile(sigFile, sm2 ? sm2RsToDer(sig) : sig);
    writeFile(in, text);
    // `runShell` rather than `mustRun`, so a failed verification comes back as a status for the
    // caller to check instead of aborting.
    return runShell("openssl dgst" + dgstOptions(sm2) + " -verify " + shellQuote(pub) + " -signature " +
                    shellQuote(sigFile) + " " + shellQuote(in));
  }
  // openssl dgst -sign with a key OpenSSL holds, in the form the routes take.
  static std::string opensslSign(const std::string& keyName, bool sm2, const std::string& text) {
    const std::string in = pki().path(keyName + ".tosign"), out = pki().path(keyName + ".osslsig");
    writeFile(in, text);
    mustRun("openssl dgst" + dgstOptions(sm2) + " -sign " + shellQuote(pki().key(keyName)) + " -out " +
            shellQuote(out) + " " + shellQuote(in));
    // Converts back to r || s for SM2, the form "/Verify/verify" takes.
    return sm2 ? sm2DerToRs(readFile(out)) : readFile(out);
  }
  static std::string opensslDecrypt(const std::string& keyName, const std::string& cipher) {
    const std::string in = pki().path(keyName + ".routecipher"), out = pki().path(keyName + ".opened");
    writeFile(in, cipher);
    mustRun("openssl pkeyutl -decrypt -inkey " + shellQuote(pki().key(keyName)) + " -in " + shellQuote(in) +
            " -out " + shellQuote(out));
    return readFile(out);
  }
  static std::string digest(const EVP_MD* md, const std::string& text) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), out, &n, md, nullptr);
    return std::string(reinterpret_cast<char*>(out), n);
  }

  // The enrolled keys at work through the payload routes, each result checked by OpenSSL or by
  // the routes on what OpenSSL made. `user` signs; `enc` (key made by the authority) receives.
  static void useEnrolledKeys(const KeyKind& k, const std::string& user, const std::string& enc) {
    const std::string ca = k.sm2 ? "sm2ca" : "rsaca", text = "enrolled " + k.name;
    const uint32_t hash = k.sm2 ? 33 : 49;
    // Certificate IDs are what the sign and decrypt routes select keys by.
    const std::string userId = cert(user).getCertId(), encId = cert(enc).getCertId();

    // The user's store lists the certificate with its key's place.
    const auto listed = route("/CertStore/listCerts", R"({"certStoreName":"My","needB64":true})");
    const rapidjson::Value* entry = nullptr;
    // Keeps a pointer to the last entry whose ID matches. The pointer stays valid only while
    // `listed` lives.
    for (const auto& c : listed["certArr"].GetArray()) entry = member(c, "certID") == userId ? &c : entry;
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(unb64(member(*entry, "b64")), pki().der(user));
    EXPECT_EQ(member(*entry, "keyStoreName"), text::toU8(prov(k.sm2)));
    EXPECT_EQ((*entry)["certKeySpec"].GetUint(), k.keySpec);

    // Plain signatures both ways: the route's checked by openssl dgst, the authority's by the route.
    const std::string sig = resultOf(route("/Sign/sign", signRequest(userId, hash, false, text)));
    const ShellResult checked = opensslVerify(user, k.sm2, sig, text);
    EXPECT_EQ(checked.status, 0) << checked.output;
    // True only when the route succeeded and reported verifyResult as true, so a route error
    // counts as "not verified".
    const auto verifies = [&](const std::string& request) {
      const auto d = route("/Verify/verify", request);
      return retCode(d) == 0 && d.HasMember("verifyResult") && d["verifyResult"].GetBool();
    };
    EXPECT_TRUE(verifies(verifyRequest(false, hash, 2, pki().der(user), sig, text)));
    // Changing one character of the text must make the same signature fail.
    EXPECT_FALSE(verifies(verifyRequest(false, hash, 2, pki().der(user), sig, text + ".")));
    const std::string caSig = opensslSign(ca, k.sm2, text);
    EXPECT_TRUE(verifies(verifyRequest(false, hash, 2, pki().der(ca), caSig, text)));
    // The authority's signature must not verify against the user's certificate.
    EXPECT_FALSE(verifies(verifyRequest(false, hash, 2, pki().der(user), caSig, text)));

    // A signedData message from the route: verified by the route (and for RSA by openssl cms),
    // taken apart by "/Pkcs7/parsePkcs7".
    const std::string p7 = resultOf(route("/Sign/sign", signRequest(userId, hash, true, text)));
    // A PKCS#7 carries its own certificate and content, so no certificate or plain text is passed.
    // The route must return the signer's certificate, which is the user's.
    const auto p7Verified = route("/Verify/verify", verifyRequest(true, 0, 0x11, "", p7, ""));
    ASSERT_TRUE(p7Verified.HasMember("verifyResult"));
    EXPECT_TRUE(p7Verified["verifyResult"].GetBool());
    EXPECT_EQ(unb64(member(p7Verified, "b64Cert")), pki().der(user));
    if (!k.sm2) {
      const std::string path = pki().path(user + ".p7");
      writeFile(path, p7);
      // `-purpose any` lets the end-entity certificate pass whatever its key usage; stderr is
      // dropped so the command's output is the signed content alone.
      EXPECT_EQ(mustRun("openssl cms -verify -binary -inform DER -purpose any -in " + shellQuote(path) + " -CAfile " +
                        shellQuote(pki().pem(ca)) + " 2>/dev/null"),
                text);
      // And openssl's own signedData, signed by the authority, verifies through the route.
      const std::string in = pki().path(user + ".p7in"), theirs = pki().path(user + ".ossl.p7");
      writeFile(in, text);
      // `-nodetach` embeds the content, matching the empty plain text passed to the route.
      mustRun("openssl cms -sign -binary -nodetach -md sha1 -outform DER -signer " + shellQuote(pki().pem(ca)) +
              " -inkey " + shellQuote(pki().key(ca)) + " -in " + shellQuote(in) + " -out " + shellQuote(theirs));
      const auto theirsVerified = route("/Verify/verify", verifyRequest(true, 0, 0x11, "", readFile(theirs), ""));
      EXPECT_TRUE(theirsVerified.HasMember("verifyResult") && theirsVerified["verifyResult"].GetBool());
      EXPECT_EQ(unb64(member(theirsVerified, "b64Cert")), pki().der(ca));
    }
    const auto parsed = route("/Pkcs7/parsePkcs7", std::string("{") + kB64In + b64(p7) + R"(","certs":true,"content":true,"b64":false})");
    ASSERT_EQ(retCode(parsed), 0u) << member(parsed, "retMsg");
    const rapidjson::Value& info = parsed["pkcs7Info"];
    EXPECT_TRUE(info["isSigned"].GetBool());
    EXPECT_EQ(member(info, "content"), text);
    // The route's signedData must hold exactly one certificate, the signer's; the authority is not
    // included.
    ASSERT_TRUE(info.HasMember("certs") && info["certs"].Size() == 1u);
    EXPECT_EQ(unb64(info["certs"][0].GetString()), pki().der(user));

    // Plain public-key ciphertexts both ways, and an envelope through both routes.
    const auto encRequest = [&](bool p7Envelope) {
      // Encrypts to the authority-made encryption certificate given inline, so the route needs no
      // store lookup for it.
      return R"({"certArr":[")" + b64(pki().der(enc)) + R"("],"symmAlg":69,"bEncP7":)" +
             (p7Envelope ? "true," : "false,") + kTextIn + text + kB64Out;
    };
    const auto decRequest = [&](bool p7Envelope, const std::string& cipher) {
      // The decryption key is looked up by the encryption certificate's ID across "Ca" and "My".
      return R"({"certStore":["Ca","My"],"certIDArr":[")" + encId + R"("],"bIsP7":)" +
             (p7Envelope ? "true," : "false,") + kB64In + b64(cipher) + kB64Out;
    };
    // Covers both directions of a plain ciphertext: the route encrypts and openssl decrypts, then
    // openssl encrypts and the route decrypts. An envelope then makes a round trip through the
    // routes.
    EXPECT_EQ(opensslDecrypt(enc, resultOf(route("/Enc/enc", encRequest(false)))), text);
    EXPECT_EQ(resultOf(route("/Dec/dec", decRequest(false, encryptTo(enc, text)))), text);
    const std::string envelope = resultOf(route("/Enc/enc", encRequest(true)));
    EXPECT_EQ(resultOf(route("/Dec/dec", decRequest(true, envelope))), text);
    if (!k.sm2) {
      // openssl cms opens the route's envelope, and the route opens openssl's.
      const std::string in = pki().path(enc + ".env"), out = pki().path(enc + ".cms");
      writeFile(in, envelope);
      EXPECT_EQ(mustRun("openssl cms -decrypt -binary -inform DER -in " + shellQuote(in) + " -recip " +
                        shellQuote(pki().pem(enc)) + " -inkey " + shellQuote(pki().key(enc))),
                text);
      // The same file is reused: it first holds the route's envelope, then the plaintext for
      // openssl's own envelope.
      writeFile(in, text);
      mustRun("openssl cms -encrypt -binary -aes128 -outform DER -in " + shellQuote(in) + " -out " + shellQuote(out) +
              " " + shellQuote(pki().pem(enc)));
      EXPECT_EQ(resultOf(route("/Dec/dec", decRequest(true, readFile(out)))), text);
    }

    // The digest of the key type's hash.
    const auto hashed = route("/Hash/hash", R"({"hash":)" + std::to_string(k.sm2 ? 33 : 50) + "," + kTextIn + text + kB64Out);
    EXPECT_EQ(resultOf(hashed), digest(k.sm2 ? EVP_sm3() : EVP_sha256(), text));
  }

  static void enrol(const KeyKind& k) {
    const std::string user = "enrol_" + k.name, ca = k.sm2 ? "sm2ca" : "rsaca";
    const std::string csr = genCsr(k, "Enrol " + k.name);
    ASSERT_FALSE(csr.empty());
    // The request is parsed with OpenSSL to pin its version field and, for SM2, its signature
    // length and key algorithm.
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
      // The key must be declared as an EC public key whose parameter is the SM2 curve OID, not as
      // an SM2-specific key type.
      EXPECT_STREQ(oid, "1.2.840.10045.2.1");
      X509_ALGOR_get0(nullptr, &ptype, &param, pa);
      ASSERT_EQ(ptype, V_ASN1_OBJECT);
      OBJ_obj2txt(oid, sizeof oid, static_cast<const ASN1_OBJECT*>(param), 1);
      EXPECT_STREQ(oid, "1.2.156.10197.1.301");
    }
    X509_REQ_free(req);
    certify(k, csr, user);

    // The chain: the user certificate goes to "My" with its key, the self-signed authority to "Root".
    const auto signDoc = route("/InstallSignCert/installSignCert",
                        R"({"certStoreName":"My","caCertStoreName":"Ca","b64SignCertP7":")" +
                            b64(chainP7(user, ca)) + "\"}");
    ASSERT_EQ(retCode(signDoc), 0u) << member(signDoc, "retMsg");
    const rapidjson::Value& signInfo = signDoc["certInfo"];
    EXPECT_EQ(unb64(member(signInfo, "b64")), pki().der(user));
    EXPECT_EQ(member(signInfo, "keyStoreName"), text::toU8(prov(k.sm2)));
    EXPECT_EQ(signInfo["certKeySpec"].GetUint(), k.keySpec);
    const std::string signContainer = member(signInfo, "certContainerName");
    // The length of the container name the route makes for the new key is pinned.
    EXPECT_EQ(signContainer.size(), 36u);
    EXPECT_TRUE(stored("Root", cert(ca).getCertId()));
    EXPECT_TRUE(stored("My", cert(user).getCertId()));

    // The record names that container under the digest of the public key.
    legacy::KeyPlace place;
    // The key record is found by the certificate's public key and must point at the same container
    // the install reported.
    ASSERT_TRUE(legacy::getKeyRecord(*cert(user).getPublicKey(), place));
    EXPECT_EQ(text::toU8(place.container), signContainer);
    std::u16string recordId, path;
    ASSERT_TRUE(legacy::keyRecordPath(*cert(user).getPublicKey(), recordId, path));
    EXPECT_EQ(recordId.size(), 28u);

    // The encryption key pair made by the authority, enveloped to the signing key.
    const std::string enc = user + "_enc";
    pki().issue(enc, k.sm2 ? KeySpec{"sm2"} : KeySpec{"rsa", 2048, "sha256"}, "/CN=Enrol " + k.name, ca, caSpec(k.sm2),
                "keyUsage=keyEncipherment", "0x7008");
    // Builds a mode 1 delivery. The random 16-byte session key is sealed to the signing
    // certificate, and the encryption private key is encrypted under it with AES-128-CBC and a
    // random IV. The route can only install it by opening the seal with the key just enrolled.
    const std::string session = randomText(16), iv = randomText(16);
    const std::string encReq =
        R"({"certStoreName":"My","mode":1,"b64SignCert":")" + b64(pki().der(user)) + R"(","b64UserSeal":")" +
        b64(encryptTo(user, session)) + R"(","b64EncUserCert":")" + b64(pki().der(enc)) +
        R"(","b64EncUserPrivateKey":")" + b64(aes128Cbc(session, iv, privateKeyBytes(enc, k.sm2))) +
        R"(","symmAlg":69,"b64IV":")" + b64(iv) + "\"}";
    const auto encDoc = route("/InstallEncCert/installEncCert", encReq);
    ASSERT_EQ(retCode(encDoc), 0u) << member(encDoc, "retMsg");
    const rapidjson::Value& encInfo = encDoc["certInfo"];
    EXPECT_EQ(encInfo["certKeySpec"].GetUint(), 1u);
    // A signature key shares its container; an exchange key keeps its own and the new key gets one.
    EXPECT_EQ(member(encInfo, "certContainerName") == signContainer, k.keySpec == 2);
    expectKeyOpens(encInfo, enc, k.sm2);
    expectKeyOpens(signInfo, user, k.sm2);
    // Sending the identical delivery again must be refused with an error code, not installed
    // twice.
    EXPECT_EQ(routeText("/InstallEncCert/installEncCert", encReq),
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
    // Swaps only the encryption certificate's Base64 in the request. It occurs once, after the
    // signing certificate, which differs, so `find` lands on the right field.
    renewReq.replace(renewReq.find(encB64), encB64.size(), b64(pki().der(renewed)));
    const auto renewDoc = route("/InstallEncCert/installEncCert", renewReq);
    ASSERT_EQ(retCode(renewDoc), 0u) << member(renewDoc, "retMsg");
    // The renewal has the same public key, so it must join the existing container instead of
    // making a new one.
    EXPECT_EQ(member(renewDoc["certInfo"], "certContainerName"), member(encInfo, "certContainerName"));
    EXPECT_EQ(unb64(member(renewDoc["certInfo"], "b64")), pki().der(renewed));

    useEnrolledKeys(k, user, enc);

    // Both certificates described from the store, then removed, one through each route name.
    for (const auto& [name, deleteRoute] :
         {std::pair{user, "/Certificate/deleteCert"}, std::pair{enc, "/Certificate/delete"}}) {
      auto d = route("/Certificate/parseCert", R"({"certStoreNameArr":["My"],"b64Cert":")" + b64(pki().der(name)) + "\"}");
      EXPECT_EQ(member(d["certInfo"], "certStoreName"), "My");
      // pubKeyAlg must match the KeyKind key algorithm values, 17 for SM2 and 2 for RSA.
      EXPECT_EQ(d["certInfo"]["pubKeyAlg"].GetUint(), k.sm2 ? 17u : 2u);
      d = route(deleteRoute, R"({"certStore":["My"],"certIDArr":[")" + cert(name).getCertId() + "\"]}");
      EXPECT_EQ(retCode(d), 0u) << deleteRoute;
      EXPECT_FALSE(stored("My", cert(name).getCertId())) << deleteRoute;
    }
    // Gone from the store, the signer is an unknown certificate.
    EXPECT_EQ(routeText("/Sign/sign", signRequest(cert(user).getCertId(), k.sm2 ? 33 : 49, false, "text")),
              R"({"retCode":4278190081,"retMsg":"error in sign"})");
  }

  // Containers of the SM2 software provider (kept in the user's registry hive).
  static size_t sm2Containers() {
    platform::RegKey k;
    std::vector<std::u16string> names;
    // Counts the subkeys under the SM2 provider's container key in the current user's hive.
    k.open(HKEY_CURRENT_USER, std::u16string(u"Software\\Sigvale\\Crypto\\Containers\\") + kLegacySm2Prov);
    k.subKeyNames(names);
    return names.size();
  }

  static bool stored(const std::string& store, const std::string& certId) {
    // Lists without Base64 and ORs over every entry, so duplicates or order do not matter.
    const auto d = route("/CertStore/listCerts", R"({"certStoreName":")" + store + R"(","needB64":false})");
    bool found = false;
    for (const auto& c : d["certArr"].GetArray()) found |= member(c, "certID") == certId;
    return found;
  }
};

// The SM2 enrolment reaches the routes as a page's client does: through a running legacy object.
TEST_F(EnrolmentTest, Sm2SignatureKeyThroughTheServer) {
  LiveLegacyServer server;
  // The pointer is cleared before `server` leaves scope. A fatal assertion inside `enrol` only
  // returns from `enrol`, so the reset still runs.
  live_ = &server;
  enrol({"sm2", true, 2, 17});
  live_ = nullptr;
}

// Exchange key (spec 1) with RSA, so the encryption key gets a container of its own.
TEST_F(EnrolmentTest, RsaExchangeKey) { enrol({"rsa", false, 1, 2}); }

// A Microsoft provider's signature key opens the seal through an exchange key of the same
// material; the encryption key then takes the container's exchange slot.
TEST_F(EnrolmentTest, RsaSignatureKeyOfAMicrosoftProvider) { enrol({"rsasig", false, 2, 2, 1}); }

// Mode 2: the provider unwraps the session key (SIMPLEBLOB, SM4) and with it the private key.
TEST_F(EnrolmentTest, Sm2KeyUnwrappedByTheProvider) {
  // Puts an existing SM2 signing certificate and its key (container "sm2", spec 1) in a store of
  // its own to act as the signer.
  ASSERT_TRUE(legacy::addCertWithKey(u"Mode2", cert("sm2"), {kLegacySm2Prov, kLegacySm2ProvType, u"sm2", 1}));
  const std::string enc = "mode2_enc";
  pki().issue(enc, KeySpec{"sm2"}, "/CN=Mode Two", "sm2ca", caSpec(true), "keyUsage=keyEncipherment", "0x7010");
  const std::string session = randomText(16);
  const std::string plainD = pki().path("mode2.d"), wrappedD = pki().path("mode2.wrapped");
  writeFile(plainD, privateKeyBytes(enc, true));
  std::string hexKey;
  // Hex-encodes the session key for `openssl enc -K`; for example, byte 0x3c becomes "3c".
  for (unsigned char c : session) hexKey += "0123456789abcdef"[c >> 4], hexKey += "0123456789abcdef"[c & 15];
  // The 32-byte scalar is exactly two SM4 blocks, so ECB works without padding.
  mustRun("openssl enc -sm4-ecb -nopad -K " + hexKey + " -in " + shellQuote(plainD) + " -out " + shellQuote(wrappedD));
  // Mode 2 with a different symmetric algorithm value and an empty IV, since ECB uses none.
  const std::string req = R"({"certStoreName":"Mode2","mode":2,"b64SignCert":")" + b64(pki().der("sm2")) +
                          R"(","b64UserSeal":")" + b64(encryptTo("sm2", session)) + R"(","b64EncUserCert":")" +
                          b64(pki().der(enc)) + R"(","b64EncUserPrivateKey":")" + b64(readFile(wrappedD)) +
                          R"(","symmAlg":26144,"b64IV":""})";
  const auto d = route("/InstallEncCert/installEncCert", req);
  ASSERT_EQ(retCode(d), 0u) << member(d, "retMsg");
  // The unwrapped key must land in a new container, not the signing key's.
  EXPECT_NE(member(d["certInfo"], "certContainerName"), "sm2");
  expectKeyOpens(d["certInfo"], enc, true);
}

TEST_F(EnrolmentTest, InstallEncCertAnswersItsCodes) {
  // The signing key comes from an existing SM2 certificate; each failing request below changes one
  // field away from a valid one.
  ASSERT_TRUE(legacy::addCertWithKey(u"FailEnc", cert("sm2b"), {kLegacySm2Prov, kLegacySm2ProvType, u"sm2b", 1}));
  const std::string session = randomText(16), iv = randomText(16), goodSeal = encryptTo("sm2b", session);
  const auto request = [&](const std::string& signCert, uint32_t mode, const std::string& encCert,
                           const std::string& seal, const std::string& encKey) {
    return routeText("/InstallEncCert/installEncCert",
                     R"({"certStoreName":"FailEnc","mode":)" + std::to_string(mode) + R"(,"b64SignCert":")" +
                         b64(signCert) + R"(","b64UserSeal":")" + b64(seal) + R"(","b64EncUserCert":")" +
                         b64(encCert) + R"(","b64EncUserPrivateKey":")" + b64(encKey) + R"(","symmAlg":69,"b64IV":")" +
                         b64(iv) + "\"}");
  };
  const std::string err = R"(,"retMsg":"error in install enc cert"})";
  // `wrongKey` decrypts correctly under the session key but yields random bytes that are not the
  // encryption certificate's private key.
  const std::string signer = pki().der("sm2b"), enc = pki().der("sm2"), wrongKey = aes128Cbc(session, iv, randomText(32));
  // An unparsable encryption certificate, a signer certificate with no key held here, an
  // unparsable signer and an unknown mode each get their own code.
  EXPECT_EQ(request(signer, 1, "no certificate", goodSeal, wrongKey), R"({"retCode":4278190084)" + err);
  EXPECT_EQ(request(pki().der("rsa2"), 1, enc, goodSeal, wrongKey), R"({"retCode":4278190082)" + err);
  EXPECT_EQ(request("no certificate", 1, enc, goodSeal, wrongKey), R"({"retCode":4278190082)" + err);
  EXPECT_EQ(request(signer, 3, enc, goodSeal, wrongKey), R"({"retCode":4278190083)" + err);
  // A seal the signing key cannot open, or a private key that is not the certificate's: nothing
  // is installed and no container is left behind.
  const size_t containersBefore = sm2Containers();
  // The seal is valid but the key mismatches, the seal is unreadable, and the mode 2 seal is
  // unreadable: all three share one code.
  EXPECT_EQ(request(signer, 1, enc, goodSeal, wrongKey), R"({"retCode":4278190085)" + err);
  EXPECT_EQ(request(signer, 1, enc, "bad seal", wrongKey), R"({"retCode":4278190085)" + err);
  EXPECT_EQ(request(signer, 2, enc, "bad seal", randomText(32)), R"({"retCode":4278190085)" + err);
  // The container count must be unchanged, so any container made during a failed install has been
  // removed again.
  EXPECT_EQ(sm2Containers(), containersBefore);
  legacy::StoreCertInfo r;
  EXPECT_FALSE(legacy::findCert({u"FailEnc"}, cert("sm2"), r));
}

}  // namespace
}  // namespace sigvale::test
