/*
 * Sets up the token edition tests: one process-wide copy of the token edition library in a
 * temporary folder with the PIN dialog library and a debug-log configuration beside it, Base64
 * helpers, and TokenWorld. TokenWorld runs a CA with openssl and enrols software tokens through a
 * separate standard-edition client. Enrolment generates a CSR on the token, has openssl sign it,
 * and installs the chain back. With an encryption certificate, the CA-made key is enveloped to the
 * signature key and installed. All TokenWorld instances reach the token edition through
 * tokenEdition(), so they share its state.
 */
#include "tests/token/TokenTestSupport.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/gateway/Base64.h"
#include "core/pki/Cert.h"
#include "tests/support/Shell.h"

namespace sigvale::test {

namespace fs = std::filesystem;

TokenEditionCopy::TokenEditionCopy() {
  // The pid in the folder name keeps concurrent test processes apart.
  dir = fs::temp_directory_path() / ("token-edition-" + std::to_string(getpid()));
  fs::create_directories(dir);
  // The edition is loaded from this copy, so the configuration and kelui.so written into the same
  // folder sit beside it.
  fs::copy_file(CoreClient::tokenEditionPath(), dir / "lumsigvalecore.so", fs::copy_options::overwrite_existing);
  fs::copy_file(binDir() + "/kelui.so", dir / "kelui.so", fs::copy_options::overwrite_existing);
  // The debug log is switched on so tests can read the log folder, as the PIN check does.
  writeFile((dir / "COREEXT1.cfg").string(), "LOG=ON\nLOG.LEVEL=DEBUG\n");
  // Loaded only after every file it needs is in place, and initialised once.
  core = std::make_unique<CoreClient>((dir / "lumsigvalecore.so").string());
  core->init();
}

TokenEditionCopy::~TokenEditionCopy() {
  // The error_code overload keeps the destructor from throwing if removal fails.
  std::error_code ec;
  fs::remove_all(dir, ec);
}

TokenEditionCopy& tokenEdition() {
  // A function-local static, built on first use and destroyed at process exit, shared by every
  // test.
  static TokenEditionCopy copy;
  return copy;
}

std::string b64Of(const std::string& bytes) { return b64Encode(bytes.data(), bytes.size()); }

std::string bytesOfB64(const std::string& text) {
  BinData out;
  b64Decode(text, out);
  return std::string(out.view());
}

// The CA is made up front so enrol can issue certificates at once.
TokenWorld::TokenWorld() { pki.makeCa("ca", caKey, "/C=CN/O=Sigvale/CN=Token Test CA"); }

void TokenWorld::registerProvider() const {
  mustRun(shellQuote(binDir() + "/softskf-tool") + " register --registry --name " + shellQuote(kTokenProvider));
}

rapidjson::Document TokenWorld::standard(const std::string& route, const std::string& params) const {
  // The standard edition runs through its own client, not the shared token edition. Failures are
  // non-fatal, so the caller gets whatever document was parsed.
  const Answer a = standard_.callU8(route, params);
  EXPECT_EQ(a.code, 0u) << route;
  rapidjson::Document d;
  d.Parse(a.json.c_str());
  EXPECT_TRUE(d.IsObject() && d.HasMember("retCode") && d["retCode"].GetUint() == 0) << route << " " << a.json;
  return d;
}

TokenUser TokenWorld::enrol(const std::string& name, const std::string& cn, const std::string& serialHex,
                            bool withEnc, const std::string& extLines) {
  TokenUser user;
  user.serial = serialHex;
  const auto csr = standard("/skf/certStore/skfGenCsr",
                            fmt::format(R"({{"mode":1,"subject":"CN={}, O=Sigvale, C=CN","provName":"{}","provType":0,)"
                                        R"("containerName":"","keySpec":2,"keyAlg":17,"hashAlg":33,"opation":0}})",
                                        cn, kTokenProvider));
  // The CSR arrives as Base64 and is written as PEM for openssl x509 -req.
  writeFile(pki.path(name + ".csr"), csrPem(csr["csrInfo"]["b64"].GetString()));
  std::string extensions;
  // With no extension lines, no -extfile is passed and openssl adds only its defaults.
  if (!extLines.empty()) {
    writeFile(pki.path(name + ".ext"), "[ext]\n" + extLines + "\n");
    extensions = " -extfile " + shellQuote(pki.path(name + ".ext")) + " -extensions ext";
  }
  // The serial is given in hex, so "1A2B" becomes 0x1A2B. -vfyopt passes the SM2 ID so openssl can
  // check the CSR's own signature.
  mustRun("openssl x509 -req -in " + shellQuote(pki.path(name + ".csr")) + " -CA " + shellQuote(pki.pem("ca")) +
          " -CAkey " + shellQuote(pki.key("ca")) + OpenSslPki::signOptions(caKey) + " -set_serial 0x" + serialHex +
          " -days 30 -vfyopt distid:" + kSm2DistId + extensions + " -out " + shellQuote(pki.pem(name)));
  user.signDer = pki.der(name);
  // The chain as the CA sends it: a certificates-only PKCS#7 with the CA and the user.
  const std::string chain = pki.path(name + ".p7b");
  // A certificates-only PKCS#7 holding the CA and the user, installed with installCertChain true.
  mustRun("openssl crl2pkcs7 -nocrl -certfile " + shellQuote(pki.pem("ca")) + " -certfile " +
          shellQuote(pki.pem(name)) + " -outform DER -out " + shellQuote(chain));
  standard("/skf/certStore/skfInstallSignCert",
           fmt::format(R"({{"certStoreName":"{}","b64SignCertP7":"{}","b64SignCert":"","installCertChain":true,)"
                       R"("saveUserCertToCSP":false}})",
                       kTokenProvider, b64Of(readFile(chain))));
  // Without an encryption certificate, encDer stays empty.
  if (!withEnc) return user;
  // The encryption serial appends "E" to the signature serial, so 7E57 gives 0x7E57E and the two
  // certificates never share a serial.
  pki.issue(name + "-enc", KeySpec{"sm2"}, "/C=CN/O=Sigvale/CN=" + cn + " enc", "ca", caKey,
            "keyUsage=keyEncipherment,dataEncipherment", "0x" + serialHex + "E");
  user.encDer = pki.der(name + "-enc");
  Cert sign;
  BinData point;
  // The signature certificate's public key, in its encoded form, is what the encryption key is
  // enveloped to; on failure the encryption certificate is not installed.
  if (sign.init(BinData(user.signDer)) != 0 || sign.getPublicKey()->getEncode(point) != 0) {
    ADD_FAILURE() << "signature certificate unusable";
    return user;
  }
  const EnvelopedEncKey env = envelopeEncKey(pki.key(name + "-enc"), point);
  standard("/skf/certStore/skfInstallEncCert",
           fmt::format(R"({{"certStoreName":"{}","gmmode":true,"b64SignCert":"{}","b64EncCert":"{}",)"
                       R"("b64EncSymmKey":"{}","b64Iv":"","b64EncPrivateKey":"{}","symmAlg":66,"option":0}})",
                       kTokenProvider, b64Of(user.signDer), b64Of(user.encDer),
                       b64Of(std::string(env.encSymmKey.view())), b64Of(std::string(env.encPrivateKey.view()))));
  return user;
}

std::string TokenWorld::callText(const std::string& route, const std::string& params) const {
  // A nonzero export code marks a failure that names the route and parameters, but the text is
  // still returned.
  const Answer a = tokenEdition().core->callU8(route, params);
  EXPECT_EQ(a.code, 0u) << route << " " << params;
  return a.json;
}

rapidjson::Document TokenWorld::call(const std::string& route, const std::string& params) const {
  rapidjson::Document d;
  // A non-object answer is recorded as a failure; the empty document is still returned.
  d.Parse(callText(route, params).c_str());
  EXPECT_TRUE(d.IsObject()) << route;
  return d;
}

}  // namespace sigvale::test
