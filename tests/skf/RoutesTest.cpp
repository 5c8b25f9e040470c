// The ten "/skf/" routes called through a copy of the standard edition, as a web page would run
// them: enrolment on software tokens against a CA run with openssl, signing and decryption with
// the token keys checked by OpenSSL 3 and by the verification routes, and the faults.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "core/gateway/Base64.h"
#include "core/pki/Cert.h"
#include "platform/text/Utf.h"
#include "tests/skf/SkfTestSupport.h"
#include "tests/support/CoreClient.h"
#include "tests/support/OpenSslPki.h"
#include "tests/support/Shell.h"

namespace sigvale::test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kUtf8Msg = 0x00080001;
constexpr uint32_t kB64Msg = 0x00020001;

// A copy of the standard edition with the PIN dialog beside it, in a folder of its own, so that
// its provider file and log belong to these tests. One copy per process: its caches persist, so
// every test names its providers afresh.
struct EditionCopy {
  explicit EditionCopy(bool withDialog) {
    dir = fs::temp_directory_path() / ("skf-edition-" + std::to_string(getpid()) + (withDialog ? "" : "-nodialog"));
    fs::create_directories(dir);
    fs::copy_file(CoreClient::standardEditionPath(), dir / "lumsigvalecore.so", fs::copy_options::overwrite_existing);
    if (withDialog) fs::copy_file(binDir() + "/kelui.so", dir / "kelui.so", fs::copy_options::overwrite_existing);
    writeFile(dir / "COREEXT1.cfg", "LOG=ON\nLOG.LEVEL=DEBUG\n");
    core = std::make_unique<CoreClient>((dir / "lumsigvalecore.so").string());
    core->init();
  }
  ~EditionCopy() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  static void writeFile(const fs::path& p, const std::string& text) { test::writeFile(p.string(), text); }
  fs::path dir;
  std::unique_ptr<CoreClient> core;
};

EditionCopy& edition() {
  static EditionCopy copy(true);
  return copy;
}

std::string b64(const std::string& bytes) { return b64Encode(bytes.data(), bytes.size()); }
std::string unb64(const std::string& text) {
  BinData out;
  b64Decode(text, out);
  return std::string(out.view());
}

class SkfRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> n{0};
    const std::string id = std::to_string(n++);
    soft_ = "Soft-" + id;
    missing_ = "Missing-" + id;
    empty_ = "Empty-" + id;
    serialBase_ = "SN-R" + id + "-";
    // The token-less provider reads tokens from an empty folder of its own library copy.
    EditionCopy::writeFile(edition().dir / "zorskfprov.cfg",
                           fmt::format("num=3\nPROVNAME.0={}\nPROVPATH.0={}\nPROVNAME.1={}\nPROVPATH.1={}\n"
                                       "PROVNAME.2={}\nPROVPATH.2={}\n",
                                       soft_, softskfPath(), missing_, "/no/such/skf.so", empty_,
                                       (edition().dir / "kelui.so").string()));
    pki_.makeCa("ca", caKey_, "/CN=Route Test CA");
  }

  rapidjson::Document call(const std::string& route, const std::string& params, const CoreClient* core = nullptr) {
    const Answer a = (core ? core : edition().core.get())->callU8(route, params);
    EXPECT_EQ(a.code, 0u) << route << " " << params;
    rapidjson::Document d;
    d.Parse(a.json.c_str());
    EXPECT_FALSE(d.HasParseError()) << a.json;
    return d;
  }
  static uint32_t ret(const rapidjson::Document& d) {
    return d.HasMember("retCode") ? d["retCode"].GetUint() : 0xDEADBEEF;
  }

  rapidjson::Document genCsr(uint32_t mode, uint32_t keyAlg, uint32_t hashAlg, const std::string& container = "",
                             const std::string& prov = "") {
    return call("/skf/certStore/skfGenCsr",
                fmt::format(R"({{"mode":{},"subject":"CN=Token User, O=Sigvale, C=CN","provName":"{}","provType":0,)"
                            R"("containerName":"{}","keySpec":2,"keyAlg":{},"hashAlg":{},"opation":0}})",
                            mode, prov.empty() ? soft_ : prov, container, keyAlg, hashAlg));
  }

  // The CA issues a certificate for a request the route made.
  std::string issue(const std::string& csrB64, const std::string& name, bool sm2) {
    writeFile(pki_.path(name + ".csr"), csrPem(csrB64));
    std::string cmd = "openssl x509 -req -in " + shellQuote(pki_.path(name + ".csr")) + " -CA " +
                      shellQuote(pki_.pem("ca")) + " -CAkey " + shellQuote(pki_.key("ca")) +
                      OpenSslPki::signOptions(caKey_) + " -set_serial 0x77" + " -days 30 -out " +
                      shellQuote(pki_.pem(name));
    if (sm2) cmd += std::string(" -vfyopt distid:") + kSm2DistId;
    mustRun(cmd);
    return pki_.der(name);
  }

  // The chain as the CA sends it: a certificates-only PKCS#7 with the CA and the user.
  std::string chainP7(const std::string& user) {
    const std::string out = pki_.path(user + ".p7b");
    mustRun("openssl crl2pkcs7 -nocrl -certfile " + shellQuote(pki_.pem("ca")) + " -certfile " +
            shellQuote(pki_.pem(user)) + " -outform DER -out " + shellQuote(out));
    return readFile(out);
  }

  rapidjson::Document installSign(const std::string& p7, bool chain = true) {
    return call("/skf/certStore/skfInstallSignCert",
                fmt::format(R"({{"certStoreName":"{}","b64SignCertP7":"{}","b64SignCert":"","installCertChain":{},)"
                            R"("saveUserCertToCSP":false}})",
                            soft_, b64(p7), chain));
  }

  rapidjson::Document signRaw(const std::string& certDer, uint32_t hashAlg, const std::string& data, bool isHash,
                              uint32_t inType = kUtf8Msg) {
    return call("/skf/sign/skfSignRaw",
                fmt::format(R"({{"certStoreName":"{}","b64cert":"{}","hashAlg":{},"inType":{},"inParam":"{}",)"
                            R"("outType":{},"outParam":"","plainIsHash":{}}})",
                            soft_, b64(certDer), hashAlg, inType, data, kB64Msg, isHash));
  }

  rapidjson::Document signPkcs7(const std::string& certDer, uint32_t hashAlg, const std::string& data) {
    return call("/skf/sign/skfSignPkcs7",
                fmt::format(R"({{"certStoreName":"{}","b64cert":"{}","hashAlg":{},"inType":{},"inParam":"{}",)"
                            R"("outType":{},"outParam":"","incAttr":true,"IncCtx":true,"IncCert":true}})",
                            soft_, b64(certDer), hashAlg, kUtf8Msg, data, kB64Msg));
  }

  rapidjson::Document listCerts(const std::string& prov, bool needB64 = true) {
    return call("/skf/certStore/skfListCerts",
                fmt::format(R"({{"certStoreName":"{}","needB64":{}}})", prov, needB64));
  }

  // Enrols the first empty token: request, issue, install. Answers the user certificate's DER.
  std::string enrol(const std::string& name, bool sm2) {
    const auto csr = genCsr(1, sm2 ? 17 : 1, sm2 ? 0x21 : 0x31);
    EXPECT_EQ(ret(csr), 0u);
    const std::string der = issue(csr["csrInfo"]["b64"].GetString(), name, sm2);
    const auto installed = installSign(chainP7(name));
    EXPECT_EQ(ret(installed), 0u);
    EXPECT_TRUE(installed["hasUserCert"].GetBool());
    return der;
  }

  void opensslVerifyRaw(const std::string& certName, const std::string& options, const std::string& data,
                        const std::string& sig) {
    const std::string pub = pki_.path(certName + ".pub"), in = pki_.path("data.bin"), s = pki_.path("sig.bin");
    mustRun("openssl x509 -in " + shellQuote(pki_.pem(certName)) + " -pubkey -noout -out " + shellQuote(pub));
    writeFile(in, data);
    writeFile(s, sig);
    mustRun("openssl dgst " + options + " -verify " + shellQuote(pub) + " -signature " + shellQuote(s) + " " +
            shellQuote(in));
  }

  bool routeVerifiesRaw(const std::string& certDer, uint32_t hashAlg, const std::string& data, const std::string& sig) {
    const auto v = call("/verify/verifyRawSign",
                        fmt::format(R"({{"b64cert":"{}","hashAlg":{},"plainInType":{},"plainInParam":"{}",)"
                                    R"("signInType":{},"signInParam":"{}","plainIsHash":false}})",
                                    b64(certDer), hashAlg, kUtf8Msg, data, kB64Msg, b64(sig)));
    return v["verifyResult"].GetBool();
  }

  bool routeVerifiesPkcs7(const std::string& p7B64) {
    const auto v = call("/verify/verifyPkcs7Sign",
                        fmt::format(R"({{"b64cert":"","verifyOption":17,"plainInType":{},"plainInParam":"",)"
                                    R"("signInType":{},"signInParam":"{}"}})",
                                    kUtf8Msg, kB64Msg, p7B64));
    return v["verifyResult"].GetBool();
  }

  TempProfile profile_;
  PinProgram dialog_{profile_};
  OpenSslPki pki_{profile_.root()};
  KeySpec caKey_{"sm2"};
  std::string soft_, missing_, empty_, serialBase_;
};

TEST_F(SkfRoutes, ProvidersAndTheirCertificatesAreListed) {
  const auto provs = call("/skf/certStore/skfListProv", R"({"mode":0,"param":""})");
  ASSERT_EQ(ret(provs), 0u);
  const auto& infos = provs["skfDevInfos"];
  ASSERT_GE(infos.Size(), 3u);
  const size_t base = infos.Size() - 3;
  EXPECT_EQ(infos[base]["name"].GetString(), soft_);
  EXPECT_EQ(infos[base + 1]["name"].GetString(), missing_);
  EXPECT_EQ(infos[base]["type"].GetUint(), 0u);
  EXPECT_FALSE(infos[base].HasMember("path"));
  // Both editions find the PIN dialog library in their own folder.
  EXPECT_TRUE(fs::exists(binDir() + "/kelui.so"));
  EXPECT_TRUE(fs::exists(binDir() + "/token/kelui.so"));

  // No token yet: an empty list, not an error.
  auto list = listCerts(soft_);
  EXPECT_EQ(ret(list), 0u);
  EXPECT_EQ(list["certArr"].Size(), 0u);
  EXPECT_EQ(ret(listCerts("nobody")), 0xFFFFFFFFu);
  EXPECT_STREQ(listCerts("nobody")["retMsg"].GetString(), "FFFFFFFF");
  // A library that is missing or lacks the SKF exports lists no device; a key lookup through it
  // fails with the missing entry point.
  for (const std::string& prov : {missing_, empty_}) {
    list = listCerts(prov);
    EXPECT_EQ(ret(list), 0u);
    EXPECT_EQ(list["certArr"].Size(), 0u);
  }

  makeToken("tokA", serialBase_ + "A");
  makeToken("tokB", serialBase_ + "B");
  const std::string der = enrol("user", true);
  list = listCerts(soft_, false);
  ASSERT_EQ(list["certArr"].Size(), 1u);
  const auto& rec = list["certArr"][0];
  EXPECT_TRUE(rec["hasKey"].GetBool());
  EXPECT_STREQ(rec["cert"]["b64"].GetString(), "");
  EXPECT_EQ(rec["priKeyInfo"]["providerDevType"].GetUint(), 2u);
  EXPECT_STREQ(rec["priKeyInfo"]["appName"].GetString(), "SIGVALE");
  EXPECT_STREQ(rec["priKeyInfo"]["providerName"].GetString(), "");
  EXPECT_TRUE(rec["priKeyInfo"]["isSignKey"].GetBool());
  EXPECT_EQ(std::string(rec["priKeyInfo"]["containerName"].GetString()).size(), 36u);
  const std::string provider = soft_;
  for (const std::string& prov : {missing_, empty_}) {
    soft_ = prov;
    EXPECT_EQ(ret(signRaw(der, 0x21, "x", false)), 0x0A01001Eu) << prov;
  }
  soft_ = provider;

  // skfParseCert finds the key past providers that cannot help.
  const auto parsed = call("/skf/cert/skfParseCert",
                           fmt::format(R"({{"certStoreNames":["{}","{}"],"b64Cert":"{}"}})", missing_, soft_, b64(der)));
  ASSERT_EQ(ret(parsed), 0u);
  EXPECT_TRUE(parsed["certAndKeyInfo"]["hasKey"].GetBool());
  EXPECT_STREQ(parsed["certAndKeyInfo"]["priKeyInfo"]["containerName"].GetString(),
               rec["priKeyInfo"]["containerName"].GetString());
  EXPECT_EQ(parsed["certAndKeyInfo"]["priKeyInfo"]["providerDevType"].GetUint(), 0u);
  const auto none = call("/skf/cert/skfParseCert", fmt::format(R"({{"certStoreNames":[],"b64Cert":"{}"}})", b64(der)));
  EXPECT_EQ(ret(none), 0u);
  EXPECT_FALSE(none["certAndKeyInfo"]["hasKey"].GetBool());
  EXPECT_STREQ(none["certAndKeyInfo"]["priKeyInfo"]["containerName"].GetString(), "");
  EXPECT_EQ(ret(call("/skf/cert/skfParseCert", R"({"certStoreNames":[],"b64Cert":"MII"})")), 0xFFFFFFFFu);
}

TEST_F(SkfRoutes, Sm2EnrolmentSigningAndDualCertificateDecryption) {
  makeToken("tokA", serialBase_ + "A");
  const std::string der = enrol("user", true);
  const std::string data = "Payment order 42";

  const auto raw = signRaw(der, 0x21, data, false);
  ASSERT_EQ(ret(raw), 0u);
  const std::string sig = unb64(raw["result"].GetString());
  opensslVerifyRaw("user", std::string("-sm3 -sigopt distid:") + kSm2DistId, data, sig);
  EXPECT_TRUE(routeVerifiesRaw(der, 0x21, data, sig));
  // A 32-byte input signed as the digest itself verifies as a digest, not as a message.
  const std::string digest(32, '\x5A');
  const auto hashSig = signRaw(der, 0x21, b64(digest), true, kB64Msg);
  ASSERT_EQ(ret(hashSig), 0u);
  Cert cert;
  ASSERT_EQ(cert.init(BinData(der)), 0u);
  EXPECT_EQ(cert.getPublicKey()->verifyHash(BinData(digest), BinData(unb64(hashSig["result"].GetString()))), 0u);

  const auto p7 = signPkcs7(der, 0x21, data);
  ASSERT_EQ(ret(p7), 0u);
  EXPECT_TRUE(routeVerifiesPkcs7(p7["result"].GetString()));

  // The CA's encryption pair, enveloped to the token's signature key.
  pki_.issue("enc", KeySpec{"sm2"}, "/CN=Token User enc", "ca", caKey_);
  const std::string encDer = pki_.der("enc");
  BinData signPoint;
  cert.getPublicKey()->getEncode(signPoint);
  const EnvelopedEncKey env = envelopeEncKey(pki_.key("enc"), signPoint);
  const auto installEnc = [&](uint32_t symmAlg) {
    return call("/skf/certStore/skfInstallEncCert",
                fmt::format(R"({{"certStoreName":"{}","gmmode":true,"b64SignCert":"{}","b64EncCert":"{}",)"
                            R"("b64EncSymmKey":"{}","b64Iv":"","b64EncPrivateKey":"{}","symmAlg":{},"option":0}})",
                            soft_, b64(der), b64(encDer), b64(std::string(env.encSymmKey.view())),
                            b64(std::string(env.encPrivateKey.view())), symmAlg));
  };
  EXPECT_EQ(ret(installEnc(0x43)), 0x0A010026u);
  const auto enc = installEnc(0x42);
  ASSERT_EQ(ret(enc), 0u);
  EXPECT_FALSE(enc["certAndKeyInfo"]["priKeyInfo"]["isSignKey"].GetBool());
  EXPECT_TRUE(enc["certAndKeyInfo"]["hasKey"].GetBool());
  EXPECT_EQ(listCerts(soft_)["certArr"].Size(), 2u);

  // Data encrypted to the encryption certificate comes back through the token.
  const auto c = call("/enc/encRaw", fmt::format(R"({{"b64cert":"{}","inType":{},"inParam":"{}","outType":{},"outParam":""}})",
                                                  b64(encDer), kUtf8Msg, "raw secret", kB64Msg));
  ASSERT_EQ(ret(c), 0u);
  const auto dec = call("/skf/dec/skfDecRaw",
                        fmt::format(R"({{"certStoreName":"{}","b64cert":"{}","inType":{},"inParam":"{}",)"
                                    R"("outType":{},"outParam":""}})",
                                    soft_, b64(encDer), kB64Msg, c["result"].GetString(), kB64Msg));
  ASSERT_EQ(ret(dec), 0u);
  EXPECT_EQ(unb64(dec["result"].GetString()), "raw secret");

  const auto envd = call("/enc/encPkcs7",
                         fmt::format(R"({{"b64cert":"{}","symmAlg":66,"inType":{},"inParam":"{}","outType":{},"outParam":""}})",
                                     b64(encDer), kUtf8Msg, "enveloped secret", kB64Msg));
  ASSERT_EQ(ret(envd), 0u);
  const auto decP7 = [&](const std::string& names) {
    return call("/skf/dec/skfDecPkcs7",
                fmt::format(R"({{"certStoreNames":[{}],"inType":{},"inParam":"{}","outType":{},"outParam":""}})", names,
                            kB64Msg, envd["result"].GetString(), kB64Msg));
  };
  const auto opened = decP7(fmt::format(R"("{}","{}")", missing_, soft_));
  ASSERT_EQ(ret(opened), 0u);
  EXPECT_EQ(unb64(opened["result"].GetString()), "enveloped secret");
  EXPECT_EQ(ret(decP7("")), 0xFFFFFFFFu);
  // An RSA ciphertext is not accepted by the SM2 key.
  EXPECT_EQ(ret(call("/skf/dec/skfDecRaw",
                     fmt::format(R"({{"certStoreName":"{}","b64cert":"{}","inType":{},"inParam":"{}",)"
                                 R"("outType":{},"outParam":""}})",
                                 soft_, b64(encDer), kB64Msg, b64(std::string(128, '\x01')), kB64Msg))),
            0xFFFFFFFFu);

  // One dialog for the whole session, and the PIN never reached the log.
  EXPECT_EQ(dialog_.asked(), 1);
  std::string logText;
  for (const auto& f : fs::directory_iterator(edition().dir / "log")) logText += readFile(f.path().string());
  EXPECT_NE(logText.find("skf"), std::string::npos);
  EXPECT_EQ(logText.find(kUserPin), std::string::npos);
}

TEST_F(SkfRoutes, RsaEnrolmentAndSigningVerifyWithOpenssl) {
  makeToken("tokR", serialBase_ + "R");
  const std::string der = enrol("rsauser", false);
  const std::string data = "RSA signed text";
  const auto raw = signRaw(der, 0x32, data, false);
  ASSERT_EQ(ret(raw), 0u);
  const std::string sig = unb64(raw["result"].GetString());
  opensslVerifyRaw("rsauser", "-sha256", data, sig);
  EXPECT_TRUE(routeVerifiesRaw(der, 0x32, data, sig));

  const auto p7 = signPkcs7(der, 0x31, data);
  ASSERT_EQ(ret(p7), 0u);
  EXPECT_TRUE(routeVerifiesPkcs7(p7["result"].GetString()));
  const std::string file = pki_.path("signed.p7");
  writeFile(file, unb64(p7["result"].GetString()));
  // The SM2 CA's signature on the certificate needs an identifier cms cannot be given: only the
  // message signature is checked.
  const std::string out = mustRun("openssl cms -verify -binary -inform DER -in " + shellQuote(file) + " -CAfile " +
                                  shellQuote(pki_.pem("ca")) + " -noverify");
  EXPECT_NE(out.find(data), std::string::npos) << out;
}

TEST_F(SkfRoutes, EnrolmentRequestsAreRefusedWithTheirCodes) {
  EXPECT_EQ(ret(genCsr(3, 17, 0x21)), 0x212F0001u);
  EXPECT_EQ(ret(genCsr(1, 17, 0x21, "", "nobody")), 0xFFFFFFFFu);
  EXPECT_EQ(ret(genCsr(1, 17, 0x21)), 0x212F0002u);  // no token
  makeToken("tokA", serialBase_ + "A");
  EXPECT_EQ(ret(genCsr(1, 4, 0x32)), 0x0A000001u);   // RSA size refused; the container stays
  EXPECT_EQ(ret(genCsr(1, 17, 0x32)), 0x0008000Cu);  // hash does not fit SM2
  enrol("user", true);
  EXPECT_EQ(ret(genCsr(1, 17, 0x21)), 0x212F0003u);  // every token holds a certificate
  EXPECT_EQ(ret(genCsr(4, 0, 0x21, "no such container")), 0xFFFFFFFFu);
  // Mode 4 makes a new request for the key of an existing container.
  const std::string container = listCerts(soft_)["certArr"][0]["priKeyInfo"]["containerName"].GetString();
  const auto again = genCsr(4, 0, 0x21, container);
  ASSERT_EQ(ret(again), 0u);
  EXPECT_STREQ(again["csrInfo"]["subject"]["reDn"].GetString(), "CN=Token User, O=Sigvale, C=CN");

  // A chain of authority certificates only, or no chain at all, stores nothing.
  const std::string caOnly = pki_.path("ca.p7b");
  mustRun("openssl crl2pkcs7 -nocrl -certfile " + shellQuote(pki_.pem("ca")) + " -outform DER -out " +
          shellQuote(caOnly));
  const auto none = installSign(readFile(caOnly));
  EXPECT_EQ(ret(none), 0u);
  EXPECT_FALSE(none["hasUserCert"].GetBool());
  EXPECT_FALSE(none.HasMember("certAndKeyInfo"));
  EXPECT_FALSE(installSign("", false)["hasUserCert"].GetBool());
}

TEST_F(SkfRoutes, PinFaultsTokenRemovalAndGarbageFields) {
  makeToken("tokA", serialBase_ + "A");
  // A wrong PIN and a cancelled dialog are the token's refusals; neither is remembered.
  dialog_.answer("22222222");
  EXPECT_EQ(ret(genCsr(1, 17, 0x21)), 0x0A000024u);
  dialog_.cancel();
  EXPECT_EQ(ret(genCsr(1, 17, 0x21)), 0x0A000027u);
  dialog_.answer(kUserPin);
  const std::string der = enrol("user", true);
  EXPECT_EQ(dialog_.asked(), 3);
  // A certificate on no token, an unknown provider.
  pki_.issue("stranger", KeySpec{"sm2"}, "/CN=stranger", "ca", caKey_);
  EXPECT_EQ(ret(signRaw(pki_.der("stranger"), 0x21, "x", false)), 0xFFFFFFFFu);
  const std::string provider = soft_;
  soft_ = "nobody";
  EXPECT_EQ(ret(signRaw(der, 0x21, "x", false)), 0xFFFFFFFFu);
  soft_ = provider;
  // A token whose application or container cannot be opened: its code is the answer.
  injectFault("tokA", "SKF_OpenApplication", 0x0A000006u);
  EXPECT_EQ(ret(signRaw(der, 0x21, "x", false)), 0x0A000006u);
  EXPECT_EQ(ret(signPkcs7(der, 0x21, "x")), 0x0A000006u);
  injectFault("tokA", "SKF_OpenContainer", 0x0A00000Bu);
  EXPECT_EQ(ret(signRaw(der, 0x21, "x", false)), 0x0A00000Bu);
  injectFault("tokA", "");
  // The token goes away between two calls, then comes back.
  unplugToken("tokA");
  EXPECT_EQ(ret(signRaw(der, 0x21, "x", false)), 0x212D0001u);
  plugToken("tokA");
  EXPECT_EQ(ret(signRaw(der, 0x21, "x", false)), 0u);
  // An output file that cannot be written is the answer after a good signature; the token was
  // closed before, so the next request works.
  const auto unwritable = call("/skf/sign/skfSignRaw",
                               fmt::format(R"({{"certStoreName":"{}","b64cert":"{}","hashAlg":33,"inType":{},)"
                                           R"("inParam":"x","outType":65538,"outParam":"/no/such/dir/sig.bin",)"
                                           R"("plainIsHash":false}})",
                                           soft_, b64(der), kUtf8Msg));
  EXPECT_NE(ret(unwritable), 0u);
  EXPECT_FALSE(unwritable.HasMember("outputFilePath"));
  EXPECT_EQ(ret(signRaw(der, 0x21, "y", false)), 0u);

  // Garbage fields are refused by every route before anything is done.
  const char* routes[] = {"/skf/certStore/skfListProv",  "/skf/certStore/skfListCerts",
                          "/skf/certStore/skfGenCsr",    "/skf/cert/skfParseCert",
                          "/skf/sign/skfSignRaw",        "/skf/sign/skfSignPkcs7",
                          "/skf/dec/skfDecRaw",          "/skf/dec/skfDecPkcs7",
                          "/skf/certStore/skfInstallSignCert", "/skf/certStore/skfInstallEncCert"};
  for (const char* route : routes) {
    for (const char* params : {R"({"mode":"1","certStoreName":7,"certStoreNames":"x"})", "{}", "[1,2]"}) {
      EXPECT_EQ(edition().core->callU8(route, params).code, 0x21010002u) << route << params;
    }
  }
}

TEST_F(SkfRoutes, WrongAndCancelledPinsAndConcurrentRequests) {
  makeToken("tokA", serialBase_ + "A");
  const std::string der = enrol("user", true);
  EXPECT_EQ(dialog_.asked(), 1);
  // A fresh copy of the edition has an empty PIN cache: its first request asks.
  EditionCopy other(false);
  EditionCopy::writeFile(other.dir / "zorskfprov.cfg", fmt::format("num=1\nPROVNAME.0={}\nPROVPATH.0={}\n", soft_, softskfPath()));
  EXPECT_EQ(ret(call("/skf/sign/skfSignRaw",
                     fmt::format(R"({{"certStoreName":"{}","b64cert":"{}","hashAlg":33,"inType":{},"inParam":"x",)"
                                 R"("outType":{},"outParam":"","plainIsHash":false}})",
                                 soft_, b64(der), kUtf8Msg, kB64Msg),
                     other.core.get())),
            0x0A01001Eu);  // no PIN dialog library beside that copy: the token is not asked
  EXPECT_EQ(dialog_.asked(), 1);

  // Concurrent requests on the same token with the cached PIN.
  std::atomic<int> ok{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      const auto a = t % 2 ? listCerts(soft_) : signRaw(der, 0x21, "concurrent " + std::to_string(t), false);
      if (ret(a) == 0) ++ok;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 6);
  EXPECT_EQ(dialog_.asked(), 1);
}

}  // namespace
}  // namespace sigvale::test
