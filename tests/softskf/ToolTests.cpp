// softskf-tool as a user drives it.
#include "tests/softskf/Oracle.h"
#include "tests/softskf/TokenFixture.h"

namespace softskf::test {
namespace {

// The exit status is 0 on success, 1 when a command fails, and 2 for usage errors such as an
// unknown command or a missing option, as the checks below expect.
TEST(SoftskfTool, HelpDocumentsEveryCommand) {
  std::string out;
  ASSERT_EQ(runTool({"--help"}, &out), 0);
  // Each command must appear in the help text indented by two spaces and followed by a space, so a
  // name found inside another word does not count.
  for (const char* cmd : {"init", "list", "show", "plug", "unplug", "delete", "delete-container", "import-cert"})
    EXPECT_NE(out.find(std::string("  ") + cmd + " "), std::string::npos) << cmd;
  EXPECT_EQ(runTool({"frobnicate", "--token", "x"}), 2);
}

TEST_F(TokenTest, ToolListsShowsAndChangesTokens) {
  HAPPLICATION app = login(connect());
  HCONTAINER c = sm2Container(app, "c1");
  (void)c;
  std::string out;
  ASSERT_EQ(runTool({"list"}, &out), 0);
  EXPECT_NE(out.find("tokA\tplugged\tserial=SN-A-0001"), std::string::npos) << out;
  ASSERT_EQ(runTool({"show", "--token", "tokA"}, &out), 0);
  EXPECT_NE(out.find("container c1 (SM2)"), std::string::npos) << out;
  EXPECT_NE(out.find("user PIN: 6/6"), std::string::npos) << out;

  // Initialising a token that already exists fails with 1.
  EXPECT_EQ(runTool({"init", "--token", "tokA", "--user-pin", "11111111", "--so-pin", "12345678",
                     "--kdf-iterations", "1000"}),
            1);
  // A token name that climbs out of the profile folder is refused.
  EXPECT_EQ(runTool({"init", "--token", "../escape", "--user-pin", "11111111", "--so-pin", "12345678"}), 1);
  // The wrong PIN fails and uses one try; the right PIN below must bring the count back to 6/6.
  EXPECT_EQ(runTool({"delete-container", "--token", "tokA", "--container", "c1", "--user-pin", "bad-pin"}), 1);
  ASSERT_EQ(runTool({"delete-container", "--token", "tokA", "--container", "c1", "--user-pin", kUserPin}), 0);
  ASSERT_EQ(runTool({"show", "--token", "tokA"}, &out), 0);
  EXPECT_EQ(out.find("container c1"), std::string::npos) << out;
  EXPECT_NE(out.find("user PIN: 6/6"), std::string::npos) << "a right PIN restores the count: " << out;
}

TEST_F(TokenTest, ToolImportsACertificateTheLibraryExports) {
  HAPPLICATION app = login(connect());
  HCONTAINER c = sm2Container(app, "c1");
  std::string pem;
  Bytes der = selfSignedCertificate("Tool Import Test", pem);
  std::string file = profile_.path("cert.pem");
  sigvale::test::writeFile(file, pem);
  // Without --enc or another slot option, the tool exits with 2.
  EXPECT_EQ(runTool({"import-cert", "--token", "tokA", "--container", "c1", "--cert", file, "--user-pin", kUserPin}),
            2);  // no slot named
  ASSERT_EQ(runTool({"import-cert", "--token", "tokA", "--container", "c1", "--enc", "--cert", file, "--user-pin",
                     kUserPin}),
            0);
  // Flag 0 exports the certificate from the slot that --enc filled, and the bytes must equal the
  // DER behind the PEM file.
  EXPECT_EQ(twoCallBytes([&](BYTE* b, ULONG* n) { return api_.SKF_ExportCertificate(c, 0, b, n); }), der);
  std::string out;
  ASSERT_EQ(runTool({"show", "--token", "tokA"}, &out), 0);
  EXPECT_NE(out.find("enc : key no, certificate /CN=Tool Import Test"), std::string::npos) << out;
}

// Registering the same name twice keeps the comment line and the other provider, and adds one
// entry that ends up with the second library path. num goes from 1 to 2.
TEST(SoftskfTool, RegisterWritesTheProviderFile) {
  sigvale::test::TempProfile profile;
  std::string cfg = profile.path("zorskfprov.cfg");
  sigvale::test::writeFile(cfg, "# kept\nnum=1\nPROVNAME.0=Vendor\nPROVPATH.0=/opt/vendor/skf.so\n");
  ASSERT_EQ(runTool({"register", "--cfg", cfg, "--name", "Soft", "--library", "/a/softskf.so"}), 0);
  ASSERT_EQ(runTool({"register", "--cfg", cfg, "--name", "Soft", "--library", "/b/softskf.so"}), 0);
  EXPECT_EQ(sigvale::test::readFile(cfg),
            "# kept\nnum=2\nPROVNAME.0=Vendor\nPROVPATH.0=/opt/vendor/skf.so\nPROVNAME.1=Soft\nPROVPATH.1=/b/softskf.so\n");
}

}  // namespace
}  // namespace softskf::test
