// Which files requests reaching an object server may name: a table of paths against a policy
// with one allowed folder, beside a folder that is not allowed and the profile root.
#include "platform/file/FileAccessPolicy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/registry/Registry.h"
#include "platform/text/Utf.h"
#include "tests/support/TempProfile.h"

using namespace sigvale::platform;
using sigvale::test::writeFile;
namespace text = sigvale::text;

namespace {

class FileAccessPolicyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX suffix in place, so tmpl then holds the path of the created
    // directory.
    char tmpl[] = "/tmp/sigvale-files-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base_ = tmpl;
    allowed_ = base_ + "/allowed";
    outside_ = base_ + "/outside";
    std::filesystem::create_directories(allowed_ + "/sub");
    std::filesystem::create_directories(outside_);
    writeFile(allowed_ + "/in.txt", "data");
    writeFile(outside_ + "/secret", "secret");
    writeFile(profile_.root() + "/master.key", "key");
    // link points at a file outside and dirlink at the outside folder itself. They check that the
    // policy judges where a path resolves to, not how its text looks.
    symlink((outside_ + "/secret").c_str(), (allowed_ + "/link").c_str());
    symlink(outside_.c_str(), (allowed_ + "/dirlink").c_str());
    // The FIFO checks that a non-regular file is refused rather than opened, since a read open
    // would wait for a writer.
    mkfifo((allowed_ + "/fifo").c_str(), 0600);
  }
  void TearDown() override { std::filesystem::remove_all(base_); }

  sigvale::test::TempProfile profile_;
  std::string base_, allowed_, outside_;
};

TEST_F(FileAccessPolicyTest, OnlyRegularFilesInsideTheAllowedFolders) {
  // A listed folder that does not exist ("not-there") must not stop the policy working. The second
  // argument is the profile root, which stays refused.
  auto policy = FileAccessPolicy::restricted({allowed_, base_ + "/not-there"}, profile_.root());
  // allowPicked admits that one exact path even outside the allowed folders: picked.txt is allowed
  // for write, while picked.txt.other is refused.
  policy.allowPicked(outside_ + "/picked.txt");
  // Each row gives a path, a use and the expected verdict. Paths are judged after resolving .. and
  // links, so sub/../in.txt passes and allowed/../outside/secret does not. Directories, FIFOs,
  // relative or empty paths and kernel files are refused.
  const struct {
    std::string path;
    FileUse use;
    FileVerdict verdict;
  } rows[] = {
      {allowed_ + "/in.txt", FileUse::Read, FileVerdict::Allowed},
      {allowed_ + "/sub/../in.txt", FileUse::Read, FileVerdict::Allowed},
      {allowed_ + "/missing", FileUse::Read, FileVerdict::Missing},
      {allowed_ + "/new.txt", FileUse::Write, FileVerdict::Allowed},
      {allowed_ + "/in.txt", FileUse::Write, FileVerdict::Allowed},
      {outside_ + "/secret", FileUse::Read, FileVerdict::Refused},
      {outside_ + "/missing", FileUse::Read, FileVerdict::Refused},   // existence is not told
      {outside_ + "/new.txt", FileUse::Write, FileVerdict::Refused},
      {allowed_ + "/../outside/secret", FileUse::Read, FileVerdict::Refused},
      {allowed_ + "/link", FileUse::Read, FileVerdict::Refused},       // symbolic link out
      {allowed_ + "/link", FileUse::Write, FileVerdict::Refused},
      {allowed_ + "/dirlink/secret", FileUse::Read, FileVerdict::Refused},
      {allowed_ + "/fifo", FileUse::Read, FileVerdict::Refused},
      {allowed_ + "/sub", FileUse::Read, FileVerdict::Refused},
      {allowed_, FileUse::Read, FileVerdict::Refused},
      {allowed_ + "/sub/..", FileUse::Read, FileVerdict::Refused},
      {"in.txt", FileUse::Read, FileVerdict::Refused},                 // relative
      {"", FileUse::Read, FileVerdict::Refused},
      {"/dev/zero", FileUse::Read, FileVerdict::Refused},
      {"/proc/self/environ", FileUse::Read, FileVerdict::Refused},
      {profile_.root() + "/master.key", FileUse::Read, FileVerdict::Refused},
      {outside_ + "/picked.txt", FileUse::Write, FileVerdict::Allowed},  // the user chose it
      {outside_ + "/picked.txt.other", FileUse::Write, FileVerdict::Refused},
  };
  for (const auto& r : rows) {
    std::string resolved;
    EXPECT_EQ(policy.check(r.path, r.use, resolved), r.verdict) << r.path;
    // resolved is filled exactly when the verdict is Allowed and stays empty for Missing and
    // Refused.
    EXPECT_EQ(resolved.empty(), r.verdict != FileVerdict::Allowed) << r.path;
  }
}

TEST_F(FileAccessPolicyTest, TheProfileRootAndKernelFilesStayOutEvenInsideAnAllowedFolder) {
  // Even with / and the profile root's parent allowed, the profile root stays refused, along with
  // anything under it, new files included. /proc and /sys are refused too, while an ordinary file
  // still passes.
  const auto wide = FileAccessPolicy::restricted({"/", profile_.root() + "/.."}, profile_.root());
  std::string resolved;
  EXPECT_EQ(wide.check(profile_.root() + "/master.key", FileUse::Read, resolved), FileVerdict::Refused);
  EXPECT_EQ(wide.check(profile_.root() + "/new", FileUse::Write, resolved), FileVerdict::Refused);
  EXPECT_EQ(wide.check(profile_.root(), FileUse::Read, resolved), FileVerdict::Refused);
  EXPECT_EQ(wide.check("/proc/self/environ", FileUse::Read, resolved), FileVerdict::Refused);
  EXPECT_EQ(wide.check("/sys/kernel/mm/transparent_hugepage/enabled", FileUse::Read, resolved), FileVerdict::Refused);
  EXPECT_EQ(wide.check(allowed_ + "/in.txt", FileUse::Read, resolved), FileVerdict::Allowed);
}

TEST_F(FileAccessPolicyTest, OpenNeverBlocksOnAFifoAndWritesOnlyWhereAllowed) {
  const auto policy = FileAccessPolicy::restricted({allowed_}, profile_.root());
  FileOpen fifo = policy.open(text::toU16(allowed_ + "/fifo"), FileUse::Read);  // would block without care
  // A refused open returns no file handle.
  EXPECT_EQ(fifo.verdict, FileVerdict::Refused);
  EXPECT_FALSE(fifo.file);

  // A Write open creates a file that does not yet exist inside the allowed folder. Resetting the
  // handle closes it so its contents can be read back.
  FileOpen out = policy.open(text::toU16(allowed_ + "/out.bin"), FileUse::Write);
  ASSERT_TRUE(out.file);
  std::fputs("new", out.file.get());
  out.file.reset();
  EXPECT_EQ(sigvale::test::readFile(allowed_ + "/out.bin"), "new");

  EXPECT_FALSE(policy.open(text::toU16(outside_ + "/secret"), FileUse::Write).file);
  // Writing through link would reach outside/secret, so the open must be refused before the target
  // is touched.
  EXPECT_FALSE(policy.open(text::toU16(allowed_ + "/link"), FileUse::Write).file);
  EXPECT_EQ(sigvale::test::readFile(outside_ + "/secret"), "secret");  // neither truncated nor replaced
}

TEST_F(FileAccessPolicyTest, TheHostDecidesAndTheSettingListsTheFolders) {
  unsetenv("SIGVALE_OBJECT_SERVER");
  // Without SIGVALE_OBJECT_SERVER, forThisProcess is unrestricted and even allows a file outside
  // every listed folder.
  EXPECT_FALSE(FileAccessPolicy::forThisProcess().isRestricted());
  std::string resolved;
  EXPECT_EQ(FileAccessPolicy::forThisProcess().check(outside_ + "/secret", FileUse::Read, resolved),
            FileVerdict::Allowed);

  // After markObjectServerProcess the policy is restricted. Its folders come from the
  // AllowedFolders multi-string under HKCU Software\Sigvale\FileAccess, and the next
  // forThisProcess call already reflects the new registry value.
  markObjectServerProcess();
  EXPECT_TRUE(isObjectServerProcess());
  EXPECT_EQ(FileAccessPolicy::forThisProcess().check(allowed_ + "/in.txt", FileUse::Read, resolved),
            FileVerdict::Refused);  // no folder is allowed by default
  RegKey k;
  ASSERT_EQ(k.create(HKEY_CURRENT_USER, u"Software\\Sigvale\\FileAccess"), ERROR_SUCCESS);
  ASSERT_EQ(k.setMultiString(u"AllowedFolders", {text::toU16(allowed_)}), ERROR_SUCCESS);
  EXPECT_EQ(FileAccessPolicy::forThisProcess().check(allowed_ + "/in.txt", FileUse::Read, resolved),
            FileVerdict::Allowed);
  EXPECT_EQ(FileAccessPolicy::forThisProcess().check(outside_ + "/secret", FileUse::Read, resolved),
            FileVerdict::Refused);
  // Clearing the variable returns later tests to the unrestricted default.
  unsetenv("SIGVALE_OBJECT_SERVER");
}

}  // namespace
