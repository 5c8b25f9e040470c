// The sixteen "/dirirude/" routes of the token edition on software tokens of the fixed provider:
// login and the PIN cache, device and user lists, signatures checked by openssl cms, SM2
// encryption both ways with openssl, certificate export and information, random bytes and the
// file cipher against openssl enc.
#include <fmt/format.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <regex>

#include "tests/support/Shell.h"
#include "tests/token/TokenTestSupport.h"

namespace sigvale::test {
namespace {

namespace fs = std::filesystem;

// Serial numbers of the tokens made by this process, unique across tests (the edition's PIN
// cache lives as long as the process and is keyed by them).
std::string tokenSerial(const std::string& tag) {
  // The counter is static and atomic, so each call in a process gets a new number, and the pid
  // keeps different processes apart. For example, pid 4120 with two earlier calls and tag "A"
  // gives "SN-T4120-2A".
  static std::atomic<int> n{0};
  return "SN-T" + std::to_string(getpid()) + "-" + std::to_string(n++) + tag;
}

// Values go into the JSON as they are, so they must hold no quote or backslash. Callers pass
// Base64 text or temporary paths. The same shape also serves /encrypt, and /signfile, where
// "plain" is a file path.
std::string signParams(const std::string& certid, const std::string& plain) {
  return fmt::format(R"({{"certid":"{}","plain":"{}"}})", certid, plain);
}

// Same shape as signParams with the signature added. For /verifyfilesign, "plain" is the file path
// rather than Base64 data.
std::string verifyParams(const std::string& certid, const std::string& plain, const std::string& sign) {
  return fmt::format(R"({{"certid":"{}","plain":"{}","sign":"{}"}})", certid, plain, sign);
}

// Each test gets a fresh TokenWorld (profile, CA, tokens), but every test talks to the one
// process-wide token edition copy through tokenEdition(). Its PIN cache therefore survives between
// tests, which is why serials come from tokenSerial.
class TokenRoutes : public ::testing::Test {
 protected:
  // A detached signed message without signed attributes, the certificate of certName embedded;
  // its SM2 signature over SM3(Z || data) checked by openssl dgst. (openssl cms hashes SM2
  // content without Z, so it cannot check these messages.)
  void opensslVerifies(const std::string& certName, const std::string& p7B64, const std::string& data) {
    // The paths live in this test's own PKI folder, so repeated calls within one test overwrite
    // the same files.
    const std::string p7 = w_.pki.path("msg.p7"), sig = w_.pki.path("msg.sig"), in = w_.pki.path("msg.bin"),
                      pub = w_.pki.path("msg.pub");
    // The route answers Base64, and the openssl commands below read DER, so the text is decoded
    // before writing.
    writeFile(p7, bytesOfB64(p7B64));
    writeFile(in, data);
    // The printed structure must show no signed attributes and a detached content. That means the
    // signature covers the data itself, which is what openssl dgst checks at the end.
    const std::string printed = mustRun("openssl cms -cmsout -print -inform DER -in " + shellQuote(p7));
    EXPECT_TRUE(std::regex_search(printed, std::regex(R"(signedAttrs:\s*<ABSENT>)"))) << printed;
    EXPECT_NE(printed.find("eContent: <ABSENT>"), std::string::npos) << printed;
    // The certificate embedded in the message must have the same fingerprint as the one the CA
    // issued for certName.
    mustRun("openssl pkcs7 -inform DER -in " + shellQuote(p7) + " -print_certs -out " + shellQuote(pub + ".pem"));
    EXPECT_EQ(mustRun("openssl x509 -noout -fingerprint -in " + shellQuote(pub + ".pem")),
              mustRun("openssl x509 -noout -fingerprint -in " + shellQuote(w_.pki.pem(certName))));
    // openssl dgst -verify takes the raw signature bytes, which signatureOf pulls from the first
    // signer.
    writeFile(sig, signatureOf(bytesOfB64(p7B64)));
    // The public key comes from the issued certificate; the fingerprint check above ties it to the
    // embedded one.
    mustRun("openssl x509 -in " + shellQuote(w_.pki.pem(certName)) + " -pubkey -noout -out " + shellQuote(pub));
    // The distinguishing ID must be the one the token used, or Z differs and the check fails.
    // openssl dgst -verify exits nonzero when the signature does not match.
    mustRun(std::string("openssl dgst -sm3 -sigopt distid:") + kSm2DistId + " -verify " + shellQuote(pub) +
            " -signature " + shellQuote(sig) + " " + shellQuote(in));
  }

  // The encrypted digest of the first signer of a DER PKCS#7 message.
  static std::string signatureOf(const std::string& der) {
    // d2i_PKCS7 advances the pointer it is given, so a separate pointer is passed and der is left
    // untouched.
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    // Malformed DER gives null here, and out then stays empty.
    PKCS7* p7 = d2i_PKCS7(nullptr, &p, static_cast<long>(der.size()));
    std::string out;
    // Only the signed type carries signer infos; any other type yields an empty string.
    if (p7 && PKCS7_type_is_signed(p7)) {
      // Index 0 is the first signer; the value is null when the stack is empty, and out stays
      // empty.
      const PKCS7_SIGNER_INFO* si = sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(p7), 0);
      if (si) out.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(si->enc_digest)),
                         static_cast<size_t>(ASN1_STRING_length(si->enc_digest)));
    }
    // PKCS7_free does nothing on null, so this runs on every path.
    PKCS7_free(p7);
    return out;
  }

  // The provider registered and one token enrolled for a user "user".
  TokenUser oneToken(const std::string& cn, const std::string& serialHex, bool withEnc,
                     const std::string& extLines = "") {
    w_.registerProvider();
    // The provider must be registered before the token is made. The fresh serial keeps this
    // token's PIN cache entry apart from tokens of earlier tests.
    makeToken("tokA", tokenSerial("A"));
    return w_.enrol("user", cn, serialHex, withEnc, extLines);
  }

  TokenWorld w_;
};

TEST_F(TokenRoutes, LoginDevicesUsersAndThePinCache) {
  // Without the provider nothing is found; an empty PIN touches nothing.
  EXPECT_EQ(w_.callText("/dirirude/login", R"({"pwd":""})"), R"({"loginresult":0,"ret":0})");
  // Before the provider is registered, a nonempty PIN fails with 4294967295 (-1 read as an
  // unsigned 32-bit value) in both fields, and the user list fails the same way.
  EXPECT_EQ(w_.callText("/dirirude/login", R"({"pwd":"1"})"), R"({"loginresult":4294967295,"ret":4294967295})");
  EXPECT_EQ(w_.callText("/dirirude/getUserList", "{}"), R"({"ret":4294967295})");
  w_.registerProvider();
  // With the provider registered but no token made, login and getdevinfo answer 4294967294 (-2 as
  // unsigned), while the user list succeeds empty.
  EXPECT_EQ(w_.callText("/dirirude/login", R"({"pwd":"1"})"), R"({"loginresult":4294967294,"ret":4294967294})");
  EXPECT_EQ(w_.callText("/dirirude/getdevinfo", "{}"), R"({"loginresult":4294967294,"ret":4294967294})");
  EXPECT_EQ(w_.callText("/dirirude/getUserList", "{}"), R"({"userlist":"","ret":0})");

  // Fresh serials, so no PIN cached by an earlier test can apply to these tokens.
  const std::string serialA = tokenSerial("A"), serialB = tokenSerial("B");
  makeToken("tokA", serialA);
  makeToken("tokB", serialB);
  // The device list is expected in the order the tokens were made.
  EXPECT_EQ(w_.callText("/dirirude/getdevinfo", "{}"),
            fmt::format(R"({{"devlist":["{}","{}"],"ret":0}})", serialA, serialB));
  // Each enrol takes the first empty token, so alice, who also gets an encryption certificate,
  // lands on tokA and bob on tokB.
  const TokenUser alice = w_.enrol("alice", "Alice", "1A2B", true);
  const TokenUser bob = w_.enrol("bob", "Bob", "0C3D", false);
  // Signature certificates only, in listing order; serials without leading zero bytes.
  EXPECT_EQ(w_.callText("/dirirude/getUserList", "{}"), R"({"userlist":"Alice||1A2B&&&Bob||0C3D","ret":0})");

  // Login verifies on the first token only; its PIN then serves signatures without a dialog.
  const int asked = w_.dialog.asked();
  // The PIN is verified on the first token only, which is alice's, and is cached for it.
  EXPECT_EQ(w_.callText("/dirirude/login", fmt::format(R"({{"pwd":"{}"}})", kUserPin)),
            R"({"loginresult":0,"ret":0})");
  // Two signatures on different data with alice's certificate leave the dialog count unchanged, so
  // both used the cached PIN.
  EXPECT_EQ(w_.call("/dirirude/signdata", signParams("1A2B", b64Of("abc")))["ret"].GetUint(), 0u);
  EXPECT_EQ(w_.call("/dirirude/signdata", signParams("1A2B", b64Of("abd")))["ret"].GetUint(), 0u);
  EXPECT_EQ(w_.dialog.asked(), asked);
  // Bob's token was never logged in, so signing with his certificate asks the dialog exactly once.
  EXPECT_EQ(w_.call("/dirirude/signdata", signParams("0C3D", b64Of("abc")))["ret"].GetUint(), 0u);
  EXPECT_EQ(w_.dialog.asked(), asked + 1);

  // A wrong PIN answers the token's own code and leaves the cached PIN as it was.
  EXPECT_EQ(w_.callText("/dirirude/login", R"({"pwd":"99999999"})"),
            R"({"loginresult":4294967295,"ret":167772196})");
  // After the failed login, alice's token still signs without a dialog, showing the failure did
  // not replace or drop the cached PIN.
  EXPECT_EQ(w_.call("/dirirude/signdata", signParams("1A2B", b64Of("abc")))["ret"].GetUint(), 0u);
  EXPECT_EQ(w_.dialog.asked(), asked + 1);

  // The PIN never reaches the log, whatever the route.
  std::string logs;
  // The log folder exists because TokenEditionCopy writes LOG=ON into the copy's configuration.
  for (const auto& f : fs::recursive_directory_iterator(tokenEdition().dir / "log")) logs += readFile(f.path());
  // Finding the login handler in the log proves logging happened, so the two absence checks below
  // are meaningful.
  EXPECT_NE(logs.find("LoginHdl"), std::string::npos);
  EXPECT_EQ(logs.find(kUserPin), std::string::npos);
  EXPECT_EQ(logs.find("99999999"), std::string::npos);
}

TEST_F(TokenRoutes, DriverVersionIsReadFromTheProgram) {
  const std::string programFiles = w_.profile.path("ProgramFiles");
  // The variable points the edition at a temporary folder in place of the real program folder; the
  // last argument 1 overwrites any earlier value.
  setenv("SIGVALE_PROGRAM_FILES", programFiles.c_str(), 1);
  // With no driver program present, the answer still says installed, with an empty version.
  EXPECT_EQ(w_.callText("/dirirude/getdriverinfo", "{}"), R"({"driverver":"","installed":true,"ret":0})");
  fs::create_directories(programFiles + "/Tessaline");
  const std::string driver = programFiles + "/Tessaline/Tessaline.exe";
  // A file that is not a program yields no version either.
  writeFile(driver, "not a program");
  EXPECT_EQ(w_.callText("/dirirude/getdriverinfo", "{}"), R"({"driverver":"","installed":true,"ret":0})");
  // One of our own programs carries the release's version.
  fs::copy_file(binDir() + "/softskf-tool", driver, fs::copy_options::overwrite_existing);
  // A real built program copied over the path makes the version readable.
  EXPECT_EQ(w_.callText("/dirirude/getdriverinfo", "{}"), R"({"driverver":"3.6.0.2","installed":true,"ret":0})");
  // Removed so later tests in this process see no override. No ASSERT precedes it, so it is always
  // reached.
  unsetenv("SIGVALE_PROGRAM_FILES");
}

TEST_F(TokenRoutes, SignaturesVerifyWithOpensslAndTheVerificationRoutes) {
  // The signature certificate gets serial 5EED and no encryption certificate. Its files are named
  // "user", as oneToken enrols under that name.
  oneToken("Signer", "5EED", false);
  const std::string data = "abc";
  const auto signedData = w_.call("/dirirude/signdata", signParams("5EED", b64Of(data)));
  ASSERT_EQ(signedData["ret"].GetUint(), 0u);
  const std::string sig = signedData["result"].GetString();
  opensslVerifies("user", sig, data);
  EXPECT_EQ(w_.callText("/dirirude/verifysign", verifyParams("5EED", b64Of(data), sig)), R"({"result":0,"ret":0})");
  // Changed data still answers ret 0: the call worked, and the mismatch shows only in result.
  EXPECT_EQ(w_.callText("/dirirude/verifysign", verifyParams("5EED", b64Of("abd"), sig)),
            R"({"result":4294967295,"ret":0})");

  // A file is signed as its digest; the signature is the same kind as a data signature.
  const std::string file = w_.pki.path("order.txt");
  writeFile(file, std::string(100000, 'x') + "order 42");
  // For /signfile, "plain" carries the file path, not Base64 content.
  const auto signedFile = w_.call("/dirirude/signfile", signParams("5EED", file));
  ASSERT_EQ(signedFile["ret"].GetUint(), 0u);
  const std::string fileSig = signedFile["result"].GetString();
  // The detached signature must verify over the whole file content as openssl reads it.
  opensslVerifies("user", fileSig, readFile(file));
  EXPECT_EQ(w_.callText("/dirirude/verifyfilesign", verifyParams("5EED", file, fileSig)), R"({"result":0,"ret":0})");
  // The data route accepts the file signature on the same bytes, so both routes sign alike.
  EXPECT_EQ(w_.callText("/dirirude/verifysign",
                        verifyParams("5EED", b64Of(std::string(100000, 'x') + "order 42"), fileSig)),
            R"({"result":0,"ret":0})");
  writeFile(file, std::string(100000, 'x') + "order 43");
  // After the file changes, the file route reports the mismatch as a failed call with no result
  // field, unlike /verifysign, which answers ret 0 with a failed result.
  EXPECT_EQ(w_.callText("/dirirude/verifyfilesign", verifyParams("5EED", file, fileSig)), R"({"ret":4294967295})");
}

TEST_F(TokenRoutes, TheKeyIsFoundWhereItIsWhenTheListedSlotHoldsAnother) {
  w_.registerProvider();
  makeToken("tokA", tokenSerial("A"));
  makeToken("tokB", tokenSerial("B"));
  // Bob is enrolled first, so he takes tokA and alice takes tokB.
  w_.enrol("bob", "Bob", "B0B0", false);
  w_.enrol("alice", "Alice", "A11CE0", false);
  // Alice's certificate also sits in Bob's container, which comes first in the listing.
  const std::string shown = mustRun(shellQuote(binDir() + "/softskf-tool") + " show --token tokA");
  std::smatch m;
  // Captures the name of the first container that softskf-tool lists for tokA, which is Bob's.
  ASSERT_TRUE(std::regex_search(shown, m, std::regex(R"(container (\S+) )"))) << shown;
  // Alice's certificate goes into Bob's container as its signature certificate. That container now
  // lists her certificate beside Bob's key; the PIN comes from the environment.
  mustRun("SOFTSKF_USER_PIN=" + std::string(kUserPin) + " " + shellQuote(binDir() + "/softskf-tool") +
          " import-cert --token tokA --container " + shellQuote(m[1]) + " --sign --cert " +
          shellQuote(w_.pki.pem("alice")));
  // Signing with alice's serial must still succeed and verify against alice's key. The edition
  // must therefore not stop at the first container listing her certificate.
  const auto signedData = w_.call("/dirirude/signdata", signParams("A11CE0", b64Of("abc")));
  ASSERT_EQ(signedData["ret"].GetUint(), 0u);
  opensslVerifies("alice", signedData["result"].GetString(), "abc");
}

TEST_F(TokenRoutes, EncryptionAndDecryptionMeetOpenssl) {
  const TokenUser user = oneToken("Holder", "7E57", true);
  const std::string secret = "the session key 0123456789";
  const auto e1 = w_.call("/dirirude/encrypt", signParams("7E57", b64Of(secret)));
  const auto e2 = w_.call("/dirirude/encrypt", signParams("7E57", b64Of(secret)));
  ASSERT_EQ(e1["ret"].GetUint(), 0u);
  // The two ciphertexts of the same secret must differ, as SM2 encryption draws a new random value
  // each time.
  EXPECT_STRNE(e1["result"].GetString(), e2["result"].GetString());
  writeFile(w_.pki.path("c1.bin"), bytesOfB64(e1["result"].GetString()));
  // The key the CA made at enrolment ("user-enc") decrypts the route's output, so the route
  // encrypted to the installed encryption certificate.
  EXPECT_EQ(mustRun("openssl pkeyutl -decrypt -inkey " + shellQuote(w_.pki.key("user-enc")) + " -in " +
                    shellQuote(w_.pki.path("c1.bin"))),
            secret);
  const auto own = w_.call("/dirirude/decrypt", fmt::format(R"({{"certid":"7E57","encdata":"{}"}})",
                                                            e2["result"].GetString()));
  ASSERT_EQ(own["ret"].GetUint(), 0u) << own["ret"].GetUint();
  EXPECT_EQ(bytesOfB64(own["result"].GetString()), secret);
  // A ciphertext OpenSSL made for the encryption certificate.
  writeFile(w_.pki.path("plain.bin"), "made by openssl");
  // -certin makes openssl take the public key from the encryption certificate.
  mustRun("openssl pkeyutl -encrypt -certin -inkey " + shellQuote(w_.pki.pem("user-enc")) + " -in " +
          shellQuote(w_.pki.path("plain.bin")) + " -out " + shellQuote(w_.pki.path("c2.bin")));
  const auto theirs = w_.call("/dirirude/decrypt", fmt::format(R"({{"certid":"7E57","encdata":"{}"}})",
                                                               b64Of(readFile(w_.pki.path("c2.bin")))));
  ASSERT_EQ(theirs["ret"].GetUint(), 0u);
  EXPECT_EQ(bytesOfB64(theirs["result"].GetString()), "made by openssl");

  // The two certificates of the container.
  EXPECT_EQ(w_.callText("/dirirude/exportSignCert", R"({"certid":"7E57"})"),
            fmt::format(R"({{"b64cert":"{}","ret":0}})", b64Of(user.signDer)));
  EXPECT_EQ(w_.callText("/dirirude/exportEncCert", R"({"certid":"7E57"})"),
            fmt::format(R"({{"b64cert":"{}","ret":0}})", b64Of(user.encDer)));
}

TEST_F(TokenRoutes, CertificateInformationByType) {
  // A wrapped value: an Extension whose inner octets hold a UTF8String "hello".
  const std::string wrapped = "DER:300D06022A0304070C0568656C6C6F";
  // extLines become the [ext] section that openssl applies when the CA signs the certificate.
  oneToken("Info User", "ABCD", false,
           "keyUsage=digitalSignature,nonRepudiation\nextendedKeyUsage=clientAuth,1.2.3.4\n"
           "crlDistributionPoints=URI:http://crl.example/ca.crl\nsubjectKeyIdentifier=hash\n"
           "authorityKeyIdentifier=keyid\n1.2.156.10260.4.1.1=" + wrapped);
  // Each lookup must answer ret 0, even for a type with no value; only the result text differs.
  const auto info = [&](uint32_t type) {
    const auto d = w_.call("/dirirude/getcertinfo", fmt::format(R"({{"certid":"ABCD","type":{}}})", type));
    EXPECT_EQ(d["ret"].GetUint(), 0u) << type;
    return std::string(d["result"].GetString());
  };
  // Type id and expected text; an empty text is expected both for fields this certificate lacks
  // and for an unlisted type such as 99.
  const struct {
    uint32_t type;
    std::string text;
  } cases[] = {
      {1, "2"}, {2, "ABCD"}, {3, "SM3withSM2"}, {4, "CN"}, {5, "Sigvale"}, {6, ""}, {8, "Token Test CA"},
      {19, "CN"}, {20, "Sigvale"}, {23, "Info User"}, {25, ""},
      {32, "C=CN, O=Sigvale, CN=Token Test CA"}, {33, "C=CN, O=Sigvale, CN=Info User"},
      {38, "digitalSignature||nonRepudiation||contentCommitment||"}, {50, "clientAuth"},
      {51, "http://crl.example/ca.crl"}, {54, "aGVsbG8="}, {55, ""}, {39, ""}, {99, ""}, {48, ""},
  };
  // Streaming the type makes a failed case name its id.
  for (const auto& c : cases) EXPECT_EQ(info(c.type), c.text) << c.type;
  // Only non-emptiness is checked for these four types.
  for (uint32_t type : {34u, 35u, 36u, 37u}) EXPECT_FALSE(info(type).empty()) << type;
  // Type 34 must decode from Base64 to exactly 65 bytes.
  EXPECT_EQ(bytesOfB64(info(34)).size(), 65u);
  // Validity in local time: a zone eight hours east of UTC.
  setenv("TZ", "CST-8", 1);
  tzset();
  const std::string notBefore = info(17);
  // Restored at once so other tests run in the usual zone. An earlier failed ASSERT cannot skip
  // this, as none comes before it.
  unsetenv("TZ");
  tzset();
  std::smatch m;
  // The date format is year/month/day with a 24-hour time; the hour is captured.
  ASSERT_TRUE(std::regex_match(notBefore, m, std::regex(R"(\d{4}/\d{2}/\d{2} (\d{2}):\d{2}:\d{2})"))) << notBefore;
  // openssl prints notBefore in GMT, as in "notBefore=Jan  2 18:04:05 2025 GMT"; only the hour is
  // captured.
  const std::string start = mustRun("openssl x509 -noout -startdate -in " + shellQuote(w_.pki.pem("user")));
  std::smatch s;
  ASSERT_TRUE(std::regex_search(start, s, std::regex(R"( (\d{2}):\d{2}:\d{2} )")));
  // Only hours are compared, so a date rollover cannot break the check. For example, 18 GMT
  // becomes (18 + 8) % 24 = 2 local.
  EXPECT_EQ(std::stoi(m[1]), (std::stoi(s[1]) + 8) % 24);
}

TEST_F(TokenRoutes, RandomBytesAndTheFileCipherMatchOpensslEnc) {
  // Zero bytes is a valid request and gives an empty result, not an error.
  EXPECT_EQ(w_.callText("/dirirude/random", R"({"bytelen":0})"), R"({"result":"","ret":0})");
  EXPECT_EQ(bytesOfB64(w_.call("/dirirude/random", R"({"bytelen":16})")["result"].GetString()).size(), 16u);

  const std::string plainPath = w_.pki.path("plain.bin"), encPath = w_.pki.path("enc.bin"),
                    backPath = w_.pki.path("back.bin");
  // 5004 bytes is not a multiple of 16 or 8 (remainders 12 and 4), so padding is exercised;
  // openssl enc pads PKCS#7 by default.
  const std::string plain = std::string(5000, 'p') + "tail";
  writeFile(plainPath, plain);
  // Every key byte is 0x11 and every IV byte 0x22, so the bytes given here equal the runs of '1'
  // and '2' hex digits given to openssl. For example, aes-128-cbc gets 32 '1' digits, which is
  // sixteen 0x11 bytes.
  const std::string key(24, '\x11'), iv(16, '\x22');
  const auto fileCipher = [&](const char* route, uint32_t alg, const std::string& src, const std::string& dst) {
    // Encryption reads plainpath and writes encpath; decryption reads encpath and writes
    // plainpath. src and dst are swapped into place by direction.
    const bool enc = std::string(route) == "/dirirude/encryptFile";
    return w_.callText(route, fmt::format(R"({{"symmkey":"{}","symmiv":"{}","symmalg":{},"plainpath":"{}",)"
                                          R"("encpath":"{}"}})",
                                          b64Of(key), b64Of(iv), alg, enc ? src : dst, enc ? dst : src));
  };
  const struct {
    uint32_t alg;
    const char* cipher;
    int keyLen, ivLen;
  } ciphers[] = {{0x45, "aes-128-cbc", 16, 16}, {0x44, "des-ede3-cbc", 24, 8}, {0x41, "sm4-ecb", 16, 0}};
  for (const auto& c : ciphers) {
    EXPECT_EQ(fileCipher("/dirirude/encryptFile", c.alg, plainPath, encPath), R"({"result":0,"ret":0})") << c.cipher;
    const std::string hexKey = std::string(c.keyLen * 2, '1');
    // sm4-ecb takes no IV, so -iv is left out for it.
    const std::string iv = c.ivLen ? " -iv " + std::string(c.ivLen * 2, '2') : "";
    const std::string theirs = w_.pki.path("openssl.bin");
    mustRun(fmt::format("openssl enc -{} -K {}{} -in {} -out {}", c.cipher, hexKey, iv, shellQuote(plainPath),
                        shellQuote(theirs)));
    // The route's output must equal openssl's byte for byte, padding included.
    EXPECT_TRUE(readFile(encPath) == readFile(theirs)) << c.cipher;
    EXPECT_EQ(fileCipher("/dirirude/decryptFile", c.alg, encPath, backPath), R"({"result":0,"ret":0})");
    // Decryption must give back the original 5004 bytes, which also shows the padding was removed.
    EXPECT_TRUE(readFile(backPath) == plain) << c.cipher;
  }
}

}  // namespace
}  // namespace sigvale::test
