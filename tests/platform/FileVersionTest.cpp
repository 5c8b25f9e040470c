// The file-version reader: a PE file's version resource, our own ELF version note, and files
// that carry no version or cannot be read.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/module/FileVersion.h"
#include "platform/module/ModuleInfo.h"
#include "platform/text/Utf.h"
#include "tests/support/CoreClient.h"
#include "tests/support/TempProfile.h"

using namespace sigvale::platform;

namespace {

void put16(std::string& b, size_t at, uint16_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<char>(v);
  b[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& b, size_t at, uint32_t v) {
  put16(b, at, static_cast<uint16_t>(v));
  put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

// A minimal PE32+ image with one ".rsrc" section holding RT_VERSION/1/0x409 → VS_VERSIONINFO with
// file version 10.0.19041.3636 (and a different product version, which must not be read).
std::string peWithVersion() {
  std::string b(0x400, '\0');
  put16(b, 0, 0x5A4D);
  put32(b, 60, 64);
  put32(b, 64, 0x00004550);
  put16(b, 68, 0x8664);
  put16(b, 70, 1);     // one section
  put16(b, 84, 240);   // optional header size
  const size_t opt = 88;
  put16(b, opt, 0x20b);
  put32(b, opt + 112 + 16, 0x1000);  // resource directory RVA
  put32(b, opt + 112 + 20, 0x100);
  const size_t section = opt + 240;
  b.replace(section, 5, ".rsrc");
  put32(b, section + 8, 0x200);
  put32(b, section + 12, 0x1000);
  put32(b, section + 16, 0x200);
  put32(b, section + 20, 0x200);

  const size_t r = 0x200;
  put16(b, r + 14, 1);                     // root: one id entry
  put32(b, r + 16, 16);                    //   RT_VERSION
  put32(b, r + 20, 0x80000000u | 0x18);
  put16(b, r + 0x18 + 14, 1);              // names: one id entry
  put32(b, r + 0x18 + 16, 1);
  put32(b, r + 0x18 + 20, 0x80000000u | 0x30);
  put16(b, r + 0x30 + 14, 1);              // languages: one leaf
  put32(b, r + 0x30 + 16, 0x409);
  put32(b, r + 0x30 + 20, 0x48);
  put32(b, r + 0x48, 0x1000 + 0x58);       // data entry: RVA, size
  put32(b, r + 0x48 + 4, 92);

  const size_t v = r + 0x58;
  put16(b, v, 92);
  put16(b, v + 2, 52);
  const std::u16string key = u"VS_VERSION_INFO";
  for (size_t i = 0; i < key.size(); ++i) put16(b, v + 6 + 2 * i, key[i]);
  const size_t fixed = v + 40;
  put32(b, fixed, 0xFEEF04BD);
  put32(b, fixed + 4, 0x00010000);
  put32(b, fixed + 8, (10u << 16) | 0);
  put32(b, fixed + 12, (19041u << 16) | 3636);
  put32(b, fixed + 16, (7u << 16) | 7);
  put32(b, fixed + 20, (7u << 16) | 7);
  return b;
}

TEST(FileVersionTest, ReadsTheFixedVersionOfAPeFile) {
  sigvale::test::TempProfile profile;
  const std::string path = profile.path("driver.dll");
  sigvale::test::writeFile(path, peWithVersion());
  const auto version = readFileVersion(path);
  ASSERT_TRUE(version);
  EXPECT_EQ(formatFileVersion(*version), u"10.0.19041.3636");
}

TEST(FileVersionTest, ReadsTheVersionOurBuildEmbeds) {
  const auto self = readFileVersion("/proc/self/exe");
  ASSERT_TRUE(self);
  EXPECT_EQ(formatFileVersion(*self), u"3.6.0.2");
  EXPECT_EQ(moduleFileVersion(), u"3.6.0.2");
  const auto core = readFileVersion(sigvale::test::CoreClient::standardEditionPath());
  ASSERT_TRUE(core);
  EXPECT_EQ(formatFileVersion(*core), u"3.6.0.2");
}

TEST(FileVersionTest, FilesWithoutAReadableVersionGiveNone) {
  sigvale::test::TempProfile profile;
  const std::string pe = peWithVersion();
  // Every cut of the PE image ends inside a structure the reader needs.
  for (size_t cut = 0; cut < 0x200 + 0x58 + 40 + 16; cut += 7) {
    EXPECT_FALSE(fileVersionOfImage(std::string_view(pe).substr(0, cut))) << "cut at " << cut;
  }
  std::string badSignature = pe;
  put32(badSignature, 0x200 + 0x58 + 40, 0xFEEF04BE);
  std::string noResources = pe;
  put32(noResources, 88 + 112 + 16, 0);
  std::string loopingDirectory = pe;
  put32(loopingDirectory, 0x200 + 0x18 + 20, 0x80000000u);  // points back at the root
  for (const auto& image : {badSignature, noResources, loopingDirectory, std::string("MZ"), std::string(4096, 'x')}) {
    EXPECT_FALSE(fileVersionOfImage(image));
  }
  sigvale::test::writeFile(profile.path("empty"), "");
  for (const std::string& path : {profile.path("missing.exe"), profile.path("empty"), profile.root(),
                                  std::string("/dev/zero"), std::string("/bin/sh")}) {
    EXPECT_FALSE(readFileVersion(path)) << path;
  }
}

}  // namespace
