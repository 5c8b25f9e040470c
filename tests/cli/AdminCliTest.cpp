// The administration commands of the command-line host, run as a user runs them.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>

#include "tests/support/Shell.h"
#include "tests/support/TempProfile.h"

namespace {

using sigvale::test::runShell;
using sigvale::test::shellQuote;

// Always runs the tool from the build's bin folder, never whatever sigvale is found on PATH.
std::string tool() { return std::string(SIGVALE_BUILD_DIR) + "/bin/sigvale"; }

// Runs the tool with --json and parses its answer.
rapidjson::Document json(const std::string& args, int expectExit = 0) {
  // --json goes after the arguments so every command, including one that fails, answers with a
  // JSON document. Refusals carry code and error members that the tests read.
  const auto r = runShell(tool() + " " + args + " --json");
  // This is EXPECT rather than ASSERT, so a wrong exit status is recorded but the answer is still
  // parsed and returned for the caller's checks.
  EXPECT_EQ(r.status, expectExit) << args << "\n" << r.output;
  rapidjson::Document d;
  d.Parse(r.output.c_str());
  EXPECT_FALSE(d.HasParseError()) << r.output;
  return d;
}

// Each test gets its own TempProfile, held for the whole test, so all commands in one test share
// the same provider, container, store and registry state.
class AdminCli : public ::testing::Test {
 protected:
  sigvale::test::TempProfile profile;
};

TEST_F(AdminCli, ProvidersAndContainers) {
  // A fresh profile lists 5 providers, and register-named brings that to 8. A provider registered
  // and then unregistered cannot be unregistered a second time, which gives exit 1 and 0x80090019.
  auto d = json("provider list");
  ASSERT_TRUE(d.HasMember("providers"));
  EXPECT_EQ(d["providers"].Size(), 5u);
  json("provider register-named");
  d = json("provider list");
  EXPECT_EQ(d["providers"].Size(), 8u);
  json("provider register 'My Test CSP' --type 1 --engine sm2");
  json("provider unregister 'My Test CSP'");
  d = json("provider unregister 'My Test CSP'", 1);
  EXPECT_STREQ(d["code"].GetString(), "0x80090019");  // NTE_KEYSET_NOT_DEF

  const std::string sm2 = shellQuote("Sigvale SM2 Software Cryptographic Provider v1.0");
  json("container create " + sm2 + " first --keyspec 2");
  // Without a name, the container is given a generated one 36 characters long.
  d = json("container create " + sm2);  // a UUID name
  const std::string uuidName = d["created"].GetString();
  EXPECT_EQ(uuidName.size(), 36u);
  // Creating "first" again fails with 0x8009000F. After "first" is deleted, only the generated
  // name is left in the list.
  d = json("container create " + sm2 + " first", 1);
  EXPECT_STREQ(d["code"].GetString(), "0x8009000F");  // NTE_EXISTS
  d = json("container list " + sm2);
  ASSERT_EQ(d["containers"].Size(), 2u);
  json("container delete " + sm2 + " first");
  d = json("container list " + sm2);
  ASSERT_EQ(d["containers"].Size(), 1u);
  EXPECT_EQ(d["containers"][0].GetString(), uuidName);
}

TEST_F(AdminCli, StoreImportListExportDelete) {
  const std::string pem = profile.path("user.pem"), der = profile.path("user.der"), key = profile.path("k.pem");
  // Makes a P-256 self-signed certificate and its key with OpenSSL. The DER copy lets the export
  // below be compared byte for byte.
  sigvale::test::mustRun("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj '/CN=Ada/O=Test' -keyout " +
                         key + " -out " + pem + " -days 2");
  sigvale::test::mustRun("openssl x509 -in " + pem + " -outform DER -out " + der);
  const std::string prov = shellQuote("Microsoft Enhanced Cryptographic Provider v1.0");
  // The container must exist before the import can link the certificate to it.
  json("container create " + prov + " linked --bits 1024");
  // The import into My links the certificate to container, provider and key spec 2. The thumbprint
  // it returns is 40 characters long.
  auto d = json("store import My " + pem + " --container linked --provider " + prov + " --keyspec 2");
  const std::string thumb = d["imported"]["thumbprint"].GetString();
  EXPECT_EQ(thumb.size(), 40u);
  json("store import Root " + der);

  d = json("store list My");
  ASSERT_EQ(d["certificates"].Size(), 1u);
  const auto& c = d["certificates"][0];
  // The subject comes back in the reverse of the -subj order: O first, then CN.
  EXPECT_STREQ(c["subject"].GetString(), "O=Test,CN=Ada");
  EXPECT_STREQ(c["container"].GetString(), "linked");
  EXPECT_EQ(c["keySpec"].GetUint(), 2u);
  // A certificate imported without a link has no container member at all, not an empty one.
  EXPECT_FALSE(json("store list Root")["certificates"][0].HasMember("container"));

  json("store export My " + thumb + " " + profile.path("out.der"));
  EXPECT_EQ(sigvale::test::readFile(profile.path("out.der")), sigvale::test::readFile(der));
  // --with-key also removes the linked container, so the provider's container list becomes empty.
  json("store delete My " + thumb + " --with-key");
  EXPECT_EQ(json("store list My")["certificates"].Size(), 0u);
  EXPECT_EQ(json("container list " + prov)["containers"].Size(), 0u);  // the key went with it
  // A second delete by the same thumbprint fails, and a file holding only a private key is refused
  // as an import.
  json("store delete My " + thumb, 1);
  json("store import My " + key, 1);  // a key file is no certificate
}

TEST_F(AdminCli, RegistryQuerySetDelete) {
  // A fresh profile shows the built-in providers to the registry tool too.
  EXPECT_EQ(json("reg query 'HKLM\\SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider'")["subkeys"].Size(), 5u);
  json("reg set HKCU\\\\Software\\\\T Name REG_SZ 'h\xC3\xA9llo'");
  // 0x10 is read as hex, so the query below reports 16.
  json("reg set HKCU\\\\Software\\\\T Count REG_DWORD 0x10");
  json("reg set HKCU\\\\Software\\\\T Blob REG_BINARY 00ff10");
  json("reg set HKCU\\\\Software\\\\T List REG_MULTI_SZ one two");
  // The checks expect the values in the order they were set. Binary data comes back as uppercase
  // hex, and the REG_MULTI_SZ strings come back joined by newlines.
  auto d = json("reg query HKCU\\\\Software\\\\T");
  ASSERT_EQ(d["values"].Size(), 4u);
  EXPECT_STREQ(d["values"][0]["data"].GetString(), "h\xC3\xA9llo");
  EXPECT_EQ(d["values"][1]["data"].GetUint(), 16u);
  EXPECT_STREQ(d["values"][2]["data"].GetString(), "00FF10");
  EXPECT_STREQ(d["values"][3]["data"].GetString(), "one\ntwo");
  json("reg delete HKCU\\\\Software\\\\T Count");
  EXPECT_EQ(json("reg query HKCU\\\\Software\\\\T")["values"].Size(), 3u);
  json("reg delete HKCU\\\\Software\\\\T");
  // Once the key is deleted, querying it fails with exit 1.
  json("reg query HKCU\\\\Software\\\\T", 1);
  // A DWORD that does not parse is a usage error and gives exit 64, which is kept apart from the
  // exit 1 of an operation that failed.
  EXPECT_EQ(runShell(tool() + " reg set HKCU\\\\Software\\\\T X REG_DWORD notanumber").status, 64);
  const auto help = runShell(tool() + " --help");
  // The help text must name each command and the --json flag.
  for (const char* word : {"store list", "store import", "store export", "store delete", "provider register",
                           "container create", "reg query", "reg set", "--json"}) {
    EXPECT_NE(help.output.find(word), std::string::npos) << word;
  }
}

}  // namespace

// A key link is made only to a provider and a container that exist.
TEST_F(AdminCli, StoreImportRefusesUnknownProvidersAndContainers) {
  const std::string pem = profile.path("user.pem"), key = profile.path("k.pem");
  sigvale::test::mustRun("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj '/CN=Ada' -keyout " +
                         key + " -out " + pem + " -days 2");
  // An unknown container is refused with 0x80090016 and its name. An unknown provider is named in
  // the error.
  auto d = json("store import My " + pem + " --container nowhere", 1);
  EXPECT_NE(std::string(d["error"].GetString()).find("no container \"nowhere\""), std::string::npos);
  EXPECT_STREQ(d["code"].GetString(), "0x80090016");
  EXPECT_STREQ(d["codeName"].GetString(), "keyset does not exist");
  d = json("store import My " + pem + " --container c --provider 'No Such CSP'", 1);
  EXPECT_NE(std::string(d["error"].GetString()).find("no provider named \"No Such CSP\""), std::string::npos);
  // --provider without --container is a usage error (exit 64). None of these attempts leaves a
  // certificate in My.
  EXPECT_EQ(runShell(tool() + " store import My " + pem + " --provider 'No Such CSP' 2>&1").status, 64);
  EXPECT_EQ(json("store list My")["certificates"].Size(), 0u);
  // Plain output carries the code's name too.
  const auto plain = runShell(tool() + " store import My " + pem + " --container nowhere 2>&1");
  EXPECT_NE(plain.output.find("0x80090016 (keyset does not exist)"), std::string::npos) << plain.output;
}

// The software token from the command line: the tool says what it did and why it failed, and a
// key container on a token provider is made with the user PIN from standard input or the dialog.
TEST_F(AdminCli, TokenContainersTakeTheUserPin) {
  const std::string softskf = shellQuote(std::string(SIGVALE_BUILD_DIR) + "/bin/softskf-tool");
  // Init takes both PINs on the command line. The low KDF iteration count keeps the test quick.
  auto made = runShell(softskf + " init --token t1 --so-pin 12345678 --user-pin 11111111 --kdf-iterations 1000 2>&1");
  EXPECT_EQ(made.status, 0) << made.output;
  EXPECT_NE(made.output.find("created token \"t1\""), std::string::npos) << made.output;
  const struct {
    std::string args;
    int exit;
    const char* says;
  } refusals[] = {
      {"init --token t1 --so-pin 12345678 --user-pin 11111111", 1, "a token named \"t1\" already exists"},
      {"init --token t2 --user-pin 11111111", 2, "no administrator PIN given"},
      {"init --token t2 --so-pin 12345678", 2, "no user PIN given"},
      {"show --token t9", 1, "no token named \"t9\""},
      {"delete-container --token t1 --container c", 2, "no user PIN given"},
  };
  for (const auto& r : refusals) {
    // env -u removes both PIN variables, so the PINs can come only from the arguments. Missing
    // PINs give exit 2, while a duplicate or unknown token gives exit 1.
    const auto out = runShell("env -u SOFTSKF_USER_PIN -u SOFTSKF_SO_PIN " + softskf + " " + r.args + " 2>&1");
    EXPECT_EQ(out.status, r.exit) << r.args << "\n" << out.output;
    EXPECT_NE(out.output.find(r.says), std::string::npos) << r.args << "\n" << out.output;
  }
  // Registers the token provider under the name the container commands use below.
  const auto registered = runShell(softskf + " register --registry 2>&1");
  EXPECT_EQ(registered.status, 0) << registered.output;
  EXPECT_NE(registered.output.find("registered SKF provider \"SIGVALE SoftSKF\""), std::string::npos);

  const std::string provider = shellQuote("SIGVALE SoftSKF");
  // --pin - reads the user PIN from standard input. A wrong PIN gives exit 1 with 0x8010006B and
  // its name.
  const auto fromStdin = runShell("echo 11111111 | " + tool() + " container create " + provider + " k1 --pin - 2>&1");
  EXPECT_EQ(fromStdin.status, 0) << fromStdin.output;
  const auto wrong = runShell("echo 99999999 | " + tool() + " container create " + provider + " k2 --pin - 2>&1");
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.output.find("0x8010006B (wrong PIN)"), std::string::npos) << wrong.output;

  // The PIN dialog asks through the program its setting names (a pinentry stand-in here).
  const std::string pinentry = profile.path("pinentry.sh");
  // The script speaks a line protocol. It greets with OK, answers GETPIN with a D line carrying
  // the user PIN and then OK, exits on BYE, and answers OK to anything else.
  sigvale::test::writeFile(pinentry, "#!/bin/sh\necho OK\nwhile read -r line; do case \"$line\" in\n"
                                     "GETPIN) echo 'D 11111111'; echo OK;;\nBYE) echo OK; exit 0;;\n*) echo OK;;\n"
                                     "esac; done\n");
  // Mode 700 lets the tool execute the script.
  sigvale::test::mustRun("chmod 700 " + shellQuote(pinentry));
  const auto viaDialog = runShell("SIGVALE_PIN_PROGRAM=" + shellQuote(pinentry) + " " + tool() +
                                  " container create " + provider + " k3 2>&1");
  EXPECT_EQ(viaDialog.status, 0) << viaDialog.output;
  // A PIN program that cannot be started leaves no PIN, so k4 is refused. The list then expects k1
  // and k3, in that order.
  const auto noDialog =
      runShell("SIGVALE_PIN_PROGRAM=/nonexistent " + tool() + " container create " + provider + " k4 2>&1");
  EXPECT_EQ(noDialog.status, 1);
  EXPECT_NE(noDialog.output.find("the token needs the user PIN"), std::string::npos) << noDialog.output;
  const auto d = json("container list " + provider);
  ASSERT_EQ(d["containers"].Size(), 2u);
  EXPECT_STREQ(d["containers"][0].GetString(), "k1");
  EXPECT_STREQ(d["containers"][1].GetString(), "k3");
}
