// The "/win/" routes' rules beyond the enrolment path: named providers, installation variants,
// recipient choice, and every bad input answered with its code.
#include <fmt/format.h>

#include "core/csp/CSPPrivateKey.h"
#include "core/csp/CertStore.h"
#include "core/pki/Pkcs7.h"
#include "core/pki/SymmUtil.h"
#include "platform/crypto/CryptoApi.h"
#include "platform/crypto/Providers.h"
#include "platform/text/Utf.h"
#include "tests/csp/CspFixture.h"
#include "tests/support/Shell.h"

namespace sigvale::test {
namespace {

const KeySpec kSm2{"sm2", 0, ""};
const KeySpec kRsa{"rsa", 2048, "sha256"};

class RoutesTest : public CspFixture {
 protected:
  // The base setup runs before the authority is made, so each test starts with an SM2 authority
  // named "ca" that it can issue from.
  void SetUp() override {
    CspFixture::SetUp();
    pki().makeCa("ca", kSm2, "/CN=SM2 CA");
  }
  // The key location an installed certificate is linked to.
  PriKeyInfo locationOf(const std::string& der) {
    CertStore my;
    my.init(u"My");
    Cert c;
    c.init(reinterpret_cast<const unsigned char*>(der.data()), der.size());
    PriKeyInfo at;
    EXPECT_EQ(my.findPriKey(c, at), 0u);
    return at;
  }
  // Deletes the key container a link points to and leaves the certificate and its link in the
  // store. Several cases use this to build "link to a vanished container".
  static void dropContainer(const PriKeyInfo& at) {
    // With CRYPT_DELETEKEYSET the call deletes the key set and gives back no usable handle, so
    // nothing needs releasing afterwards.
    platform::HCRYPTPROV none = 0;
    ASSERT_TRUE(platform::CryptAcquireContextW(&none, at.containerName.c_str(), at.providerName.c_str(),
                                               at.providerType, platform::CRYPT_DELETEKEYSET));
  }
  // Issues an SM2 certificate from "ca" whose usage is key encipherment only. It returns the DER
  // encoded as base64, ready to drop into a request.
  std::string encCertB64(const std::string& name) {
    pki().issue(name, kSm2, "/CN=" + name, "ca", kSm2, "keyUsage=keyEncipherment", "0x77");
    return b64(pki().der(name));
  }
  // The certificates arrive already in base64, while symmKey and encPriv are raw bytes that are
  // encoded here. The IV stays empty and symmAlg stays 65. In the cases below, gmmode true asks
  // for the envelope form, which the exchange-key case refuses.
  rapidjson::Document installEnc(const std::string& signB64, const std::string& encB64, bool gmmode,
                                 const std::string& symmKey, const std::string& encPriv) {
    return call("/win/certStore/installEncCert",
                fmt::format(R"({{"certStoreName":"My","gmmode":{},"b64SignCert":"{}","b64EncCert":"{}",)"
                            R"("b64EncSymmKey":"{}","b64Iv":"","b64EncPrivateKey":"{}","symmAlg":65,"option":0}})",
                            gmmode, signB64, encB64, b64(symmKey), b64(encPriv)));
  }
};

// Builds one certificate for each store state: "user" is installed with a live container, "gone"
// is installed with its container deleted, "other" is in no store, and "bare" is in "My" without a
// key link. Each table row then pairs a route and request with the single code it must answer.
TEST_F(RoutesTest, BadInputTable) {
  const std::string user = requestAndIssue(kSm2Prov, 1, 17, 2, "user", "ca", kSm2);
  ASSERT_EQ(retCode(installSingle(user, true)), 0u);
  const std::string gone = requestAndIssue(kSm2Prov, 1, 17, 2, "gone", "ca", kSm2);
  ASSERT_EQ(retCode(installSingle(gone, true)), 0u);
  // From here on, "gone" still has its certificate and link, but the container behind them is
  // gone. delCert with delKey then answers 0x02050009, and signRaw and decRaw answer 0x02040002.
  dropContainer(locationOf(gone));
  pki().makeCa("other", kSm2, "/CN=Not Installed");
  const std::string plain = b64(pki().der("other"));
  pki().makeCa("bare", kSm2, "/CN=No Key Link");
  CertStore my;
  my.init(u"My");
  // Imported without a key link, so the lookups that need a key stop at 0x02050007 rather than at
  // "not found".
  ASSERT_EQ(my.importCert(loadCert("bare"), true), 0u);
  const std::string nokey = b64(pki().der("bare"));
  const std::string userB64 = b64(user);
  const std::string goneB64 = b64(gone);
  // inParam is fixed at the three bytes "abc". When extra is "true" those three bytes are offered
  // as a digest, which gives the 0x100F0003 row.
  const auto sign = [](const std::string& cert, const std::string& extra) {
    return fmt::format(R"({{"certStoreName":"My","b64cert":"{}","hashAlg":33,"inType":{},"inParam":"abc",)"
                       R"("outType":{},"outParam":"","plainIsHash":{}}})",
                       cert, kUtf8Msg, kB64Msg, extra);
  };
  const auto dec = [](const std::string& cert, const std::string& cipherB64) {
    return fmt::format(R"({{"certStoreName":"My","b64cert":"{}","inType":{},"inParam":"{}","outType":{},)"
                       R"("outParam":""}})",
                       cert, kB64Msg, cipherB64, kB64Msg);
  };
  // containerName is always empty here. As a result, the mode-2 row asks to reuse a key without
  // naming a container.
  const auto gen = [](uint32_t mode, uint32_t keyAlg, uint32_t hash, const char* prov) {
    return fmt::format(R"({{"mode":{},"subject":"CN=x","provName":"{}","provType":1,"containerName":"",)"
                       R"("keySpec":2,"keyAlg":{},"hashAlg":{},"opation":0}})",
                       mode, prov, keyAlg, hash);
  };
  // A narrow string written straight into the JSON. Elsewhere kSm2Prov is converted with u8 first.
  const char* sm2Prov = "Sigvale SM2 Software Cryptographic Provider v1.0";
  struct Row {
    std::string route, params;
    uint32_t code;
  } rows[] = {
      {"/win/certStore/listCerts", R"({"certStoreNames":["My\\Root"],"needB64":true})", 0x02050003},
      {"/win/certStore/listCerts", R"({"certStoreNames":["My",""],"needB64":true})", 0x02050002},
      {"/win/certStore/listCerts", R"({"certStoreNames":"My","needB64":true})", 0x21010002},
      {"/win/certStore/listCerts", R"({"certStoreNames":["My"]})", 0x21010002},
      {"/win/certStore/listCsp", R"({"mode":0})", 0x21010002},
      {"/win/certStore/delCert", R"({"certStoreName":"My","b64Cert":"AAAAAAAA","delKey":false})", 0xFFFFFFFF},
      {"/win/certStore/delCert", R"({"certStoreName":"My","b64Cert":")" + plain + R"(","delKey":false})", 0xFFFFFFFF},
      {"/win/certStore/delCert", R"({"certStoreName":"My","b64Cert":")" + nokey + R"(","delKey":true})", 0x02050007},
      {"/win/certStore/delCert", R"({"certStoreName":"My","b64Cert":")" + goneB64 + R"(","delKey":true})", 0x02050009},
      {"/win/certStore/delCert", R"({"certStoreName":"","b64Cert":")" + userB64 + R"(","delKey":false})", 0x02050002},
      {"/win/cert/parseCert", R"({"certStoreNames":["My"],"b64Cert":"AAAA"})", 0xFFFFFFFF},
      {"/win/certStore/genCsr", gen(3, 17, 0x21, sm2Prov), 0x21240002},
      {"/win/certStore/genCsr", gen(1, 3, 0x21, sm2Prov), 0x02040006},
      {"/win/certStore/genCsr", gen(1, 17, 0x32, sm2Prov), 0x0008000C},
      {"/win/certStore/genCsr", gen(1, 17, 0x21, "No Such Provider"), 0x02040005},
      {"/win/certStore/genCsr", gen(2, 17, 0x21, sm2Prov), 0x02040001},  // no container named
      {"/win/certStore/installSignCert",
       R"({"certStoreName":"My","b64SignCertP7":"Z2FyYmFnZQ==","b64SignCert":"","installCertChain":true,)"
       R"("saveUserCertToCSP":false})",
       0x000C0001},
      {"/win/certStore/installSignCert",
       R"({"certStoreName":"My","b64SignCertP7":"","b64SignCert":"Z2FyYmFnZQ==","installCertChain":false,)"
       R"("saveUserCertToCSP":false})",
       0xFFFFFFFF},
      {"/win/certStore/installSignCert",
       R"({"certStoreName":"My","b64SignCertP7":"","b64SignCert":")" + plain +
           R"(","installCertChain":false,"saveUserCertToCSP":false})",
       0x21250002},
      {"/win/sign/signRaw", sign("", "false"), 0xFFFFFFFF},
      {"/win/sign/signRaw", sign(plain, "false"), 0xFFFFFFFF},
      {"/win/sign/signRaw", sign(nokey, "false"), 0x02050007},
      {"/win/sign/signRaw", sign(goneB64, "false"), 0x02040002},
      {"/win/sign/signRaw", sign(userB64, "true"), 0x100F0003},  // a 3-byte "digest"
      {"/win/dec/decRaw", dec(userB64, "Z2FyYmFnZQ=="), 0x100F0009},
      {"/win/dec/decRaw", dec(goneB64, "Z2FyYmFnZQ=="), 0x02040002},
      {"/win/dec/decRaw", dec(userB64, "!!"), 0x21020001},
      {"/win/dec/decPkcs7",
       fmt::format(R"({{"certStoreNames":["My"],"inType":{},"inParam":"Z2FyYmFnZQ==","outType":{},"outParam":""}})",
                   kB64Msg, kB64Msg),
       0x000C0001},
  };
  // Each row runs on its own. A row that wrote anything to "My" before failing would show up in
  // the final count.
  for (const Row& r : rows) {
    if (r.code == 0x21010002) {  // refused by the request step: the export itself answers
      EXPECT_EQ(core().callU8(r.route, r.params).code, r.code) << r.route << " " << r.params;
      continue;
    }
    // This response must carry only the two error members. A route that filled result fields
    // before failing would break the member count.
    const auto a = call(r.route, r.params);
    EXPECT_EQ(retCode(a), r.code) << r.route << " " << r.params;
    EXPECT_EQ(a.MemberCount(), 2u) << r.route << ": a failed step writes only the error members";
  }
  // Nothing was half-written: "My" holds exactly what the setup put there.
  const auto list = call("/win/certStore/listCerts", R"({"certStoreNames":["My"],"needB64":false})");
  // Three certificates are expected: "user", "gone" and "bare". "other" was never imported, and no
  // failing row (not even the delCert rows) may remove or add one.
  EXPECT_EQ(list["certArr"].Size(), 3u);
}

TEST_F(RoutesTest, InstallSignCertVariants) {
  // Authority certificates only.
  mustRun("openssl crl2pkcs7 -nocrl -certfile " + shellQuote(pki().pem("ca")) + " -outform DER -out " +
          shellQuote(pki().path("ca.p7b")));
  // A PKCS#7 holding only the authority certificate. It succeeds with no user certificate,
  // importResult 4294967295 (0xFFFFFFFF, meaning no container was asked) and no certAndKeyInfo
  // member.
  auto a = call("/win/certStore/installSignCert",
                fmt::format(R"({{"certStoreName":"My","b64SignCertP7":"{}","b64SignCert":"",)"
                            R"("installCertChain":true,"saveUserCertToCSP":true}})",
                            b64(readFile(pki().path("ca.p7b")))));
  ASSERT_EQ(retCode(a), 0u);
  EXPECT_FALSE(a["hasUserCert"].GetBool());
  EXPECT_EQ(a["importResult"].GetUint(), 4294967295u);
  EXPECT_FALSE(a.HasMember("certAndKeyInfo"));
  // "My" holds nothing yet, so the single entry across the three stores is the authority
  // certificate placed by the call above.
  a = call("/win/certStore/listCerts", R"({"certStoreNames":["Root","Ca","My"],"needB64":true})");
  ASSERT_EQ(a["certArr"].Size(), 1u);
  EXPECT_STRNE(a["certArr"][0]["cert"]["b64"].GetString(), "");

  // A message without certificates.
  a = call("/enc/encPkcs7", fmt::format(R"({{"b64cert":"{}","symmAlg":66,"inType":{},"inParam":"x","outType":{},)"
                                        R"("outParam":""}})",
                                        b64(pki().der("ca")), kUtf8Msg, kB64Msg));
  // The encPkcs7 result is an enveloped message with no certificate set. Handing it in as
  // b64SignCertP7 is answered with 0x21250003.
  a = call("/win/certStore/installSignCert",
           fmt::format(R"({{"certStoreName":"My","b64SignCertP7":"{}","b64SignCert":"","installCertChain":true,)"
                       R"("saveUserCertToCSP":true}})",
                       a["result"].GetString()));
  EXPECT_EQ(retCode(a), 0x21250003u);

  // saveUserCertToCSP decides whether the container is asked to keep the certificate.
  const std::string kept = requestAndIssue(kSm2Prov, 1, 17, 2, "kept", "ca", kSm2);
  // The second argument is saveUserCertToCSP. For "kept" the container is asked to store the
  // certificate, and importResult 0 reports that it did.
  a = installSingle(kept, true);
  ASSERT_EQ(retCode(a), 0u);
  EXPECT_TRUE(a["hasUserCert"].GetBool());
  EXPECT_EQ(a["importResult"].GetUint(), 0u);
  const std::string notKept = requestAndIssue(kSm2Prov, 1, 17, 2, "notKept", "ca", kSm2);
  // For "notKept" the container is not asked to store the certificate, so importResult stays
  // 4294967295.
  a = installSingle(notKept, false);
  ASSERT_EQ(retCode(a), 0u);
  EXPECT_EQ(a["importResult"].GetUint(), 4294967295u);
  // Tessaline's service provider is never asked to keep the certificate: 0 without touching it.
  const platform::ProviderInfo tess = platform::namedVendorProviders()[0];
  ASSERT_EQ(platform::registerProvider(tess), 0u);
  const std::string tessCert = requestAndIssue(tess.name, tess.type, 17, 2, "tess", "ca", kSm2);
  a = installSingle(tessCert, true);
  ASSERT_EQ(retCode(a), 0u);
  EXPECT_EQ(a["importResult"].GetUint(), 0u);
  // The loop checks, in each container, whether the signature key carries a certificate. Only
  // "kept" should.
  for (const auto& [der, expectStored] :
       {std::pair{kept, true}, std::pair{notKept, false}, std::pair{tessCert, false}}) {
    const PriKeyInfo at = locationOf(der);
    platform::HCRYPTPROV prov = 0;
    platform::HCRYPTKEY key = 0;
    // Provider type 1 is passed for all three containers, including the vendor provider's.
    ASSERT_TRUE(platform::CryptAcquireContextW(&prov, at.containerName.c_str(), at.providerName.c_str(), 1, 0));
    ASSERT_TRUE(platform::CryptGetUserKey(prov, platform::AT_SIGNATURE, &key));
    platform::DWORD len = 0;
    // A null buffer makes this a size query. It returns nonzero only when KP_CERTIFICATE exists on
    // the key, so the comparison reads "stored or not".
    EXPECT_EQ(platform::CryptGetKeyParam(key, platform::KP_CERTIFICATE, nullptr, &len, 0) != 0, expectStored);
    // The key and the context are released on every pass, so the next acquire starts with no
    // handles left open.
    platform::CryptDestroyKey(key);
    platform::CryptReleaseContext(prov, 0);
  }

  // A request for an existing key names the same public key, and its record is written again.
  const PriKeyInfo at = locationOf(kept);
  // Mode 2 with kept's container name asks for a request over the existing key, not a new one.
  a = call("/win/certStore/genCsr",
           fmt::format(R"({{"mode":2,"subject":"CN=again","provName":"{}","provType":1,"containerName":"{}",)"
                       R"("keySpec":2,"keyAlg":17,"hashAlg":33,"opation":0}})",
                       u8(kSm2Prov), u8(at.containerName)));
  ASSERT_EQ(retCode(a), 0u);
  const std::string again = issueFromCsr(a["csrInfo"]["b64"].GetString(), "again", "ca", kSm2);
  // The reported container equals kept's container. This proves the new certificate carries the
  // same public key and that the key link was written again.
  a = installSingle(again, false);
  ASSERT_EQ(retCode(a), 0u);
  EXPECT_EQ(a["certAndKeyInfo"]["priKeyInfo"]["containerName"].GetString(), u8(at.containerName));
}

TEST_F(RoutesTest, EncryptionKeyImportFollowsTheProviderRules) {
  // Brannock's provider gets the plain form even when the envelope form is asked for.
  const platform::ProviderInfo brannock = platform::namedVendorProviders()[2];
  ASSERT_EQ(brannock.name, u"Brannock CSP for TWCX V5.0");
  ASSERT_EQ(platform::registerProvider(brannock), 0u);
  const std::string sign = requestAndIssue(brannock.name, brannock.type, 17, 2, "signer", "ca", kSm2);
  ASSERT_EQ(retCode(installSingle(sign, true)), 0u);
  const std::string encB64 = encCertB64("enc");

  // Before anything: an encryption certificate whose signature certificate is not installed.
  auto a = installEnc(encB64, encB64, false, "k", "p");
  // The encryption certificate is also passed as the signature certificate. It is not installed,
  // so no signing key can be found and the answer is 0xFFFFFFFF.
  EXPECT_EQ(retCode(a), 0xFFFFFFFFu);

  // Plain form data: symmetric key encrypted to the signature key, SM4 over the scalar.
  const Cert signCert = loadCert("signer");
  // The 16-byte symmetric key is wrapped below with the signing certificate's public key. It also
  // encrypts the private scalar of "enc".
  const BinData symm(std::string_view("0123456789abcdef"));
  BinData wrapped;
  ASSERT_EQ(signCert.getPublicKey()->encrypt(symm, wrapped), 0u);
  const BinData scalar(privateKeyBytes(pki().key("enc")));
  BinData encPriv;
  ASSERT_EQ(SymmUtil::encrypt(symm, BinData(), scalar, encPriv, 0x41), 0u);
  // gmmode is true, yet this provider receives the plain form. The encryption key then lands in
  // the signing key's own container, as the next check shows.
  a = installEnc(b64(sign), encB64, true, std::string(wrapped.view()), std::string(encPriv.view()));
  ASSERT_EQ(retCode(a), 0u) << a["retMsg"].GetString();
  EXPECT_EQ(a["certAndKeyInfo"]["priKeyInfo"]["containerName"].GetString(), u8(locationOf(sign).containerName));

  // An exchange signature key: the encryption key gets a container of its own.
  const std::string exch = requestAndIssue(kSm2Prov, 1, 17, 1, "exch", "ca", kSm2);
  ASSERT_EQ(retCode(installSingle(exch, true)), 0u);
  // wrapped and encPriv are reused: this call and the one below overwrite them for the exch/enc2
  // pair.
  ASSERT_EQ(loadCert("exch").getPublicKey()->encrypt(symm, wrapped), 0u);
  const std::string enc2 = encCertB64("enc2");
  ASSERT_EQ(SymmUtil::encrypt(symm, BinData(), BinData(privateKeyBytes(pki().key("enc2"))), encPriv, 0x41), 0u);
  a = installEnc(b64(exch), enc2, false, std::string(wrapped.view()), std::string(encPriv.view()));
  ASSERT_EQ(retCode(a), 0u) << a["retMsg"].GetString();
  const std::string own = a["certAndKeyInfo"]["priKeyInfo"]["containerName"].GetString();
  // Instead of sharing the signing key's container, the encryption key gets a newly named
  // 36-character container.
  EXPECT_EQ(own.size(), 36u);
  EXPECT_NE(own, u8(locationOf(exch).containerName));
  // The envelope form with an exchange key is refused.
  a = installEnc(b64(exch), enc2, true, std::string(wrapped.view()), std::string(encPriv.view()));
  EXPECT_EQ(retCode(a), 0x02040010u);
}

TEST_F(RoutesTest, RecipientChoiceAndStoreOrder) {
  pki().makeCa("rsaCa", kRsa, "/CN=RSA CA");
  // Both RSA certificates are installed without asking their containers to store them; only their
  // key links matter here.
  const std::string first = requestAndIssue(kRsaProv, kRsaProvType, 2, 1, "first", "rsaCa", kRsa);
  const std::string second = requestAndIssue(kRsaProv, kRsaProvType, 2, 1, "second", "rsaCa", kRsa);
  ASSERT_EQ(retCode(installSingle(first, false)), 0u);
  ASSERT_EQ(retCode(installSingle(second, false)), 0u);
  writeFile(pki().path("msg"), "two readers");
  // openssl puts one recipient entry per certificate into a single enveloped message.
  mustRun("openssl smime -encrypt -binary -aes128 -outform DER -in " + shellQuote(pki().path("msg")) + " -out " +
          shellQuote(pki().path("msg.p7")) + " " + shellQuote(pki().pem("first")) + " " +
          shellQuote(pki().pem("second")));
  // stores is spliced in as raw JSON, so callers pass an array literal. The output is requested as
  // UTF-8 so that the plaintext can be compared directly.
  const auto decrypt = [&](const std::string& stores) {
    return call("/win/dec/decPkcs7",
                fmt::format(R"({{"certStoreNames":{},"inType":{},"inParam":"{}","outType":{},"outParam":""}})", stores,
                            kB64Msg, b64(readFile(pki().path("msg.p7"))), kUtf8Msg));
  };
  // An empty store list for decryption is an error (0x21220003), whereas listCerts accepts one.
  EXPECT_EQ(retCode(decrypt("[]")), 0x21220003u);
  EXPECT_EQ(retCode(decrypt(R"(["Other","My"])")), 0x21220003u);  // only the first store counts
  // The recipient infos are a DER SET: find which certificate the message names first.
  Pkcs7 p7;
  // DER sorts the members of a SET by their encodings. Which recipient is at index 0 therefore
  // depends on the certificates' bytes, not on the order on the openssl command line.
  ASSERT_EQ(p7.init(BinData(readFile(pki().path("msg.p7")))), 0u);
  RecipInfo ri;
  ASSERT_EQ(p7.getRecipInfo(0, ri), 0u);
  const bool firstIsFirst = ri.isMatch(loadCert("first"));
  const std::string& leading = firstIsFirst ? first : second;
  const std::string& trailing = firstIsFirst ? second : first;
  // The other recipient's key is gone: the message's first recipient is the one used.
  dropContainer(locationOf(trailing));
  // Only the leading recipient still has a key, and decryption succeeds through it.
  auto a = decrypt(R"(["My"])");
  ASSERT_EQ(retCode(a), 0u);
  EXPECT_STREQ(a["result"].GetString(), "two readers");
  // The first recipient's key gone too: no other entry is tried.
  dropContainer(locationOf(leading));
  // This answer (0x02040002) is the one signRaw and decRaw gave for "gone". The trailing entry,
  // whose key also vanished, is never tried.
  EXPECT_EQ(retCode(decrypt(R"(["My"])")), 0x02040002u);
  // A matching certificate without a key link.
  CertStore bare;
  // A separate store named "Bare" holds "first" with no key link, so the match succeeds while the
  // key lookup fails with 0x21220002.
  bare.init(u"Bare");
  ASSERT_EQ(bare.importCert(loadCert("first"), true), 0u);
  EXPECT_EQ(retCode(decrypt(R"(["Bare"])")), 0x21220002u);

  // A digest signed as given: a 20-byte input on an RSA key is a SHA-1 digest.
  const std::string third = requestAndIssue(kRsaProv, kRsaProvType, 1, 2, "third", "rsaCa", kRsa);
  ASSERT_EQ(retCode(installSingle(third, true)), 0u);
  // A 20-byte binary SHA-1 digest of the same message file.
  const std::string digest = mustRun("openssl dgst -sha1 -binary " + shellQuote(pki().path("msg")));
  // hashAlg 49 with plainIsHash true: the digest is signed as given, with no hashing of it again.
  a = call("/win/sign/signRaw",
           fmt::format(R"({{"certStoreName":"My","b64cert":"{}","hashAlg":49,"inType":{},"inParam":"{}",)"
                       R"("outType":{},"outParam":"","plainIsHash":true}})",
                       b64(third), kB64Msg, b64(digest), kB64Msg));
  ASSERT_EQ(retCode(a), 0u);
  writeFile(pki().path("digest.sig"), unb64(a["result"].GetString()));
  // openssl hashes msg itself and checks that hash against the signature. Status 0 shows the
  // signed digest matched a SHA-1 of the message.
  EXPECT_EQ(runShell("openssl dgst -sha1 -verify " + shellQuote(pubKeyPem("third")) + " -signature " +
                     shellQuote(pki().path("digest.sig")) + " " + shellQuote(pki().path("msg")))
                .status,
            0);
}

TEST_F(RoutesTest, ListingAndParsingAnswers) {
  // An empty store list is not an error here: the answer is success with an empty array.
  auto a = call("/win/certStore/listCerts", R"({"certStoreNames":[],"needB64":true})");
  ASSERT_EQ(retCode(a), 0u);
  EXPECT_EQ(a["certArr"].Size(), 0u);
  // Mode 7 and the extra "param" member are accepted and still list the providers.
  a = call("/win/certStore/listCsp", R"({"mode":7,"param":"ignored"})");
  ASSERT_EQ(retCode(a), 0u);
  bool sawSm2 = false;
  for (const auto& dev : a["cspDevInfos"].GetArray()) {
    // The last entry carrying kSm2Prov's name decides the flag; it is true only if that entry
    // reports type 1.
    if (std::string(dev["name"].GetString()) == u8(kSm2Prov)) sawSm2 = dev["type"].GetUint() == 1;
  }
  EXPECT_TRUE(sawSm2);

  // In "My" without a key link, in "Other" with one: the second store's location is reported.
  const Cert ca = loadCert("ca");
  CertStore my, other;
  my.init(u"My");
  other.init(u"Other");
  ASSERT_EQ(my.importCert(ca, true), 0u);
  // In "Other" the same certificate gets a link to container "cont" under provider "P", and that
  // container is never created.
  ASSERT_EQ(other.importCertAndKeyInfo(ca, PriKeyInfo{u"P", 5, 1, u"", u"cont", false}), 0u);
  const std::string caB64 = b64(pki().der("ca"));
  // "My" is searched first but has no link for the certificate, so the answer comes from "Other".
  // This is the opposite of decPkcs7, which only reads the first store.
  a = call("/win/cert/parseCert", fmt::format(R"({{"certStoreNames":["My","Other"],"b64Cert":"{}"}})", caB64));
  ASSERT_EQ(retCode(a), 0u);
  EXPECT_TRUE(a["certAndKeyInfo"]["hasKey"].GetBool());
  EXPECT_STREQ(a["certAndKeyInfo"]["priKeyInfo"]["containerName"].GetString(), "cont");
  // With no store to search, the certificate is still parsed and echoed in base64. The key fields
  // stay empty and zero.
  a = call("/win/cert/parseCert", fmt::format(R"({{"certStoreNames":[],"b64Cert":"{}"}})", caB64));
  ASSERT_EQ(retCode(a), 0u);
  EXPECT_FALSE(a["certAndKeyInfo"]["hasKey"].GetBool());
  EXPECT_STREQ(a["certAndKeyInfo"]["priKeyInfo"]["providerName"].GetString(), "");
  EXPECT_EQ(a["certAndKeyInfo"]["priKeyInfo"]["providerDevType"].GetUint(), 0u);
  EXPECT_EQ(a["certAndKeyInfo"]["cert"]["b64"].GetString(), caB64);
  a = call("/win/certStore/listCerts", R"({"certStoreNames":["My","Other"],"needB64":false})");
  ASSERT_EQ(a["certArr"].Size(), 2u);  // the same certificate in two stores appears twice
  // needB64 false leaves every b64 string empty. The two entries counted above are the copies in
  // "My" and "Other".
  EXPECT_STREQ(a["certArr"][0]["cert"]["b64"].GetString(), "");
}

}  // namespace
}  // namespace sigvale::test
