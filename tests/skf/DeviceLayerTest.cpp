// Provider discovery, library binding and the device, application and container objects,
// driven against the software token.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "core/gateway/ResultCodes.h"
#include "core/skf/SkfApp.h"
#include "core/skf/SkfBlobs.h"
#include "core/skf/SkfContainer.h"
#include "core/skf/SkfDev.h"
#include "core/skf/SkfProvInfo.h"
#include "platform/registry/Registry.h"
#include "platform/text/Utf.h"
#include "tests/skf/SkfTestSupport.h"

namespace sigvale::test {
namespace {

// Provider names are unique per test: bound libraries stay cached for the process.
std::u16string uniqueName(const char16_t* base) {
  // The counter is shared by all tests and threads. Each call adds the next character after 'A' as
  // a suffix, so every name is new.
  static std::atomic<int> n{0};
  return base + std::u16string(u"-") + static_cast<char16_t>(u'A' + n++);
}

class DeviceLayerTest : public ::testing::Test {
 protected:
  // Each call binds the software token under a fresh name, so a test never reuses a binding cached
  // by an earlier test.
  SkfProv& softProv() {
    SkfProv* prov = nullptr;
    EXPECT_EQ(getSkfProv({uniqueName(u"soft"), text::toU16(softskfPath())}, prov), 0u);
    return *prov;
  }
  // A new profile for each test, which also holds files such as the provider config below.
  TempProfile profile_;
};

TEST_F(DeviceLayerTest, RegistryProvidersComeFirstAndFallBackToTheValueWithoutBlank) {
  setProviderValue(u"Token A", u"SKFImage Path", u"/opt/a/skf.so");
  // Token B's value with a blank in its name is empty, so the reader falls back to SKFImagePath.
  // Plain CSP has only an Image Path value and is not an SKF provider.
  setProviderValue(u"Token B", u"SKFImage Path", u"");
  setProviderValue(u"Token B", u"SKFImagePath", u"/opt/b/skf.so");
  setProviderValue(u"Token C", u"SKFImage Path", u"/opt/c/%ROOT%/skf.so", 2 /* REG_EXPAND_SZ */);
  setProviderValue(u"Plain CSP", u"Image Path", u"/opt/csp.so");
  const std::string cfg = profile_.path("providers.cfg");
  // num is 3 but only indices 0 and 1 exist. Spaces around "PROVNAME.1 = Token D " are trimmed,
  // and the "#" line is ignored.
  writeFile(cfg, "# two file providers, one named like a registry one\nnum = 3\nPROVNAME.0=Token A\n"
                 "PROVPATH.0=/opt/file-a.so\nPROVNAME.1 = Token D \nPROVPATH.1=/opt/d.so\n");

  std::vector<SkfProvInfo> list;
  // Registry entries are appended first and file entries last, so the last three entries come from
  // the file.
  appendRegistrySkfProviders(list);
  appendFileSkfProviders(text::toU16(cfg), list);
  std::vector<std::pair<std::u16string, std::u16string>> got;
  for (const auto& p : list) got.emplace_back(p.provName, p.provPath);
  // Token C's REG_EXPAND_SZ value counts as unreadable; index 2 of the file has no keys.
  const std::vector<std::pair<std::u16string, std::u16string>> want = {
      {u"Token A", u"/opt/a/skf.so"}, {u"Token B", u"/opt/b/skf.so"}, {u"Token A", u"/opt/file-a.so"},
      {u"Token D", u"/opt/d.so"},     {u"", u""}};
  // Only the file's entries are compared in order. The registry's entries are found with find, so
  // their position and any other registry providers don't matter. Token A appears twice: names
  // from the two sources are not merged.
  EXPECT_EQ(std::vector(got.end() - 3, got.end()), std::vector(want.end() - 3, want.end()));
  EXPECT_NE(std::find(got.begin(), got.end(), want[0]), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), want[1]), got.end());
  for (const auto& g : got) EXPECT_NE(g.first, u"Token C");
  for (const auto& g : got) EXPECT_NE(g.first, u"Plain CSP");
}

TEST_F(DeviceLayerTest, BadCountsGiveNoFileProviders) {
  // Negative, non-numeric, zero, empty and trailing-garbage counts ("2x" is not read as 2) all
  // yield an empty list.
  for (const char* count : {"-1", "abc", "0", "", "2x"}) {
    const std::string cfg = profile_.path("p.cfg");
    writeFile(cfg, std::string("num=") + count + "\nPROVNAME.0=X\nPROVPATH.0=/x.so\n");
    std::vector<SkfProvInfo> list;
    appendFileSkfProviders(text::toU16(cfg), list);
    EXPECT_TRUE(list.empty()) << count;
  }
  std::vector<SkfProvInfo> list;
  // A missing config file adds nothing and reports nothing.
  appendFileSkfProviders(text::toU16(profile_.path("missing.cfg")), list);
  EXPECT_TRUE(list.empty());
  SkfProvInfo info;
  EXPECT_EQ(getSkfProvInfoByName(u"no such provider", info), 0xFFFFFFFFu);
}

TEST_F(DeviceLayerTest, LibraryIsBoundOncePerNameEvenFromManyThreads) {
  const std::u16string name = uniqueName(u"shared");
  std::vector<SkfProv*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] { getSkfProv({name, text::toU16(softskfPath())}, seen[i]); });
  for (auto& t : threads) t.join();
  for (SkfProv* p : seen) EXPECT_EQ(p, seen[0]);
  ASSERT_TRUE(seen[0]->loaded());
  // A later request with another path still gets the first binding.
  SkfProv* again = nullptr;
  // The cache is keyed by name alone: the new path is ignored and path() still reports the first
  // one.
  getSkfProv({name, u"/elsewhere/skf.so"}, again);
  EXPECT_EQ(again, seen[0]);
  EXPECT_EQ(again->path(), text::toU16(softskfPath()));
}

TEST_F(DeviceLayerTest, MissingLibraryOrMissingExportsFailEveryCallWithoutCrashing) {
  // The token exists, so every failure below comes from the library binding, not from a missing
  // device.
  makeToken("tokA", "SN-DL-1");
  SkfProv* missing = nullptr;
  getSkfProv({uniqueName(u"missing"), u"/no/such/library.so"}, missing);
  // An empty path would bind the host program, a bare name whatever the library path finds.
  SkfProv* emptyPath = nullptr;
  getSkfProv({uniqueName(u"empty"), u""}, emptyPath);
  SkfProv* relative = nullptr;
  getSkfProv({uniqueName(u"relative"), u"libc.so.6"}, relative);
  // A library that loads but exports no SKF function: the PIN dialog library.
  SkfProv* noExports = nullptr;
  // kelui.so loads, so it is left out of the not-loaded check below. It still lacks every SKF
  // export.
  getSkfProv({uniqueName(u"noexports"), text::toU16(binDir() + "/kelui.so")}, noExports);
  ASSERT_TRUE(noExports->loaded());
  for (SkfProv* p : {missing, emptyPath, relative}) EXPECT_FALSE(p->loaded()) << text::toU8(p->path());
  for (SkfProv* p : {missing, emptyPath, relative, noExports}) {
    std::vector<std::u16string> names;
    // A failed or export-less binding answers kSkfNoEntryPoint for listing and kSkfDevNotFound for
    // connecting, and the SkfDev stays closed.
    EXPECT_EQ(p->listDev(names), kSkfNoEntryPoint);
    SkfDev dev;
    EXPECT_EQ(p->connectDev(u"tokA", dev), rc::kSkfDevNotFound);
    EXPECT_FALSE(dev.isOpen());
  }
}

TEST_F(DeviceLayerTest, OpenByNameRequiresTheExactListedName) {
  makeToken("tokA", "SN-DL-2");
  makeToken("tokB", "SN-DL-3");
  SkfProv& prov = softProv();
  std::vector<std::u16string> names;
  ASSERT_EQ(prov.listDev(names), 0u);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"tokA", u"tokB"}));

  SkfDev dev;
  // Names are matched exactly, so a difference in case is enough to find no device.
  EXPECT_EQ(prov.connectDev(u"TOKA", dev), rc::kSkfDevNotFound);
  ASSERT_EQ(prov.connectDev(u"tokA", dev), 0u);
  // A connected SkfDev refuses a second connect, even to another device.
  EXPECT_EQ(prov.connectDev(u"tokB", dev), rc::kSkfDevAlreadyConnected);
  SkfDevInfo info;
  ASSERT_EQ(dev.getDevInfo(info), 0u);
  EXPECT_EQ(info.serialNumber, "SN-DL-2");
  EXPECT_EQ(info.label, "tokA");
  EXPECT_EQ(dev.serialNumber(), "SN-DL-2");

  SkfApp app;
  // The software token's application is "SIGVALE". Lookups are case-sensitive, and reopening into
  // an open SkfApp is refused.
  EXPECT_EQ(dev.openApp(u"sigvale", app), rc::kSkfAppNotFound);
  ASSERT_EQ(dev.openApp(u"SIGVALE", app), 0u);
  EXPECT_EQ(dev.openApp(u"SIGVALE", app), rc::kSkfAppAlreadyOpen);
  std::vector<std::u16string> containers;
  app.listContainers(containers);
  EXPECT_TRUE(containers.empty());

  ULONG retry = 0;
  // A null retry pointer is refused even with the correct PIN.
  EXPECT_EQ(app.verifyUserPin(u"11111111", nullptr), rc::kSkfPinNoRetryCount);
  // A wrong PIN reports the remaining tries through retry, and the correct PIN still succeeds
  // afterwards.
  EXPECT_EQ(app.verifyUserPin(u"99999999", &retry), 0x0A000024u);
  EXPECT_EQ(retry, 5u);
  ASSERT_EQ(app.verifyUserPin(u"11111111", &retry), 0u);

  SkfContainer c;
  // The container name is not ASCII, which checks that UTF-16 names round-trip through create and
  // list.
  ASSERT_EQ(app.createContainer(u"容器一", c), 0u);
  BinData blob;
  // Both 4096 and 512 bits are refused before any SM2 key is generated. The container's type then
  // follows the SM2 key pair.
  EXPECT_EQ(c.genRsaKeyPair(4096, blob), rc::kSkfRsaKeySizeRefused);
  EXPECT_EQ(c.genRsaKeyPair(512, blob), rc::kSkfRsaKeySizeRefused);
  ASSERT_EQ(c.genSm2KeyPair(blob), 0u);
  EXPECT_EQ(blob.len(), 132u);
  EXPECT_EQ(c.keyType(), kSkfContainerSm2);
  SkfContainer other;
  EXPECT_EQ(app.createContainer(u"容器一", other), rc::kSkfContainerExists);
  EXPECT_EQ(app.openContainer(u"容器二", other), rc::kSkfContainerNotFound);
  ASSERT_EQ(app.listContainers(containers), 0u);
  EXPECT_EQ(containers, std::vector<std::u16string>{u"容器一"});
  // An empty certificate slot is the library's error.
  BinData der;
  // Exporting from an empty certificate slot returns whatever non-zero code the library gives.
  EXPECT_NE(c.exportCert(true, der), 0u);

  // Detach and disconnect succeed once. A second call answers kSkfNotOpen, and device queries then
  // report not connected.
  EXPECT_EQ(c.detach(), 0u);
  EXPECT_EQ(c.detach(), rc::kSkfNotOpen);
  EXPECT_EQ(app.detach(), 0u);
  EXPECT_EQ(dev.disconnect(), 0u);
  EXPECT_EQ(dev.disconnect(), rc::kSkfNotOpen);
  EXPECT_EQ(dev.getDevInfo(info), rc::kSkfDevInfoNotConnected);
  EXPECT_EQ(dev.listApps(names), rc::kSkfAppListNotConnected);
}

TEST_F(DeviceLayerTest, TokenUnpluggedMidwayAnswersDeviceRemoved) {
  makeToken("tokA", "SN-DL-4");
  SkfProv& prov = softProv();
  SkfDev dev;
  ASSERT_EQ(prov.connectDev(u"tokA", dev), 0u);
  unplugToken("tokA");
  SkfDevInfo info;
  // After unplugging, the open handle answers with the library's code and an empty serial number,
  // but disconnect still succeeds so the handle can be released.
  EXPECT_EQ(dev.getDevInfo(info), 0x0A000023u);
  EXPECT_EQ(dev.serialNumber(), "");
  std::vector<std::u16string> names;
  EXPECT_EQ(prov.listDev(names), rc::kSkfDevListEmpty);
  EXPECT_EQ(dev.disconnect(), 0u);
  SkfDev again;
  // The device stays unavailable until plugged back in, and then the same SkfDev connects again.
  EXPECT_EQ(prov.connectDev(u"tokA", again), rc::kSkfDevNotFound);
  plugToken("tokA");
  EXPECT_EQ(prov.connectDev(u"tokA", again), 0u);
}

TEST(SkfBlobsTest, ConversionsFollowTheBlobLayouts) {
  // Signature blob: r with its highest bit set gets a leading zero in DER.
  unsigned char sig[128] = {};
  // r fills bytes 32..63 of its 64-byte half with 0x80..0x9F, and s fills 96..127 with 0x11.
  for (int i = 0; i < 32; ++i) sig[32 + i] = static_cast<unsigned char>(0x80 + i), sig[96 + i] = 0x11;
  BinData der;
  ASSERT_EQ(skfSm2SigBlobToDer(BinData(sig, 128), der), 0u);
  ASSERT_GE(der.len(), 6u);
  // DER reads 30 len 02 21 00 80 ...: the INTEGER for r is 33 bytes because a zero byte goes
  // before 0x80 to keep it positive.
  EXPECT_EQ(der.buf()[2], 0x02);
  EXPECT_EQ(der.buf()[3], 33);
  EXPECT_EQ(der.buf()[4], 0x00);
  EXPECT_EQ(der.buf()[5], 0x80);
  EXPECT_EQ(skfSm2SigBlobToDer(BinData(sig, 127), der), rc::kSkfBlobSize);

  // RSA blob: exponent 3 in the blob still gives 65537; only 1024 and 2048 bits convert.
  unsigned char rsa[268] = {};
  // The bit length is little-endian at offset 4: 0x00000800 = 2048. Below, 0x400 = 1024 and 0x1000
  // = 4096.
  rsa[4] = 0x00, rsa[5] = 0x08;  // 2048
  // The modulus occupies bytes 8..263, and 0xC1 sets its top bit. Bytes 264..267 hold the
  // exponent.
  rsa[8] = 0xC1;
  rsa[263] = 0x01;
  rsa[267] = 0x03;
  ASSERT_EQ(skfRsaBlobToDer(BinData(rsa, 268), der), 0u);
  // 270 = 4-byte SEQUENCE header + 5-byte INTEGER header with the leading zero + 256 modulus bytes
  // + 5-byte exponent INTEGER. That places 0xC1 at index 9 and 02 03 01 00 01 at 265..269.
  ASSERT_EQ(der.len(), 270u);
  EXPECT_EQ(der.buf()[9], 0xC1);
  EXPECT_TRUE(BinData(der.buf() + 265, 5).equals("\x02\x03\x01\x00\x01", 5));
  rsa[5] = 0x04, rsa[4] = 0x00;  // 1024: modulus right-aligned at 136
  rsa[136] = 0xD5;
  // For 1024 bits the modulus is bytes 136..263, so rsa[8] is ignored. 140 = 3 + 4 + 128 + 5,
  // which puts 0xD5 at index 7 after the leading zero.
  ASSERT_EQ(skfRsaBlobToDer(BinData(rsa, 268), der), 0u);
  EXPECT_EQ(der.len(), 140u);
  EXPECT_EQ(der.buf()[7], 0xD5);
  rsa[5] = 0x10;  // 4096
  EXPECT_EQ(skfRsaBlobToDer(BinData(rsa, 268), der), rc::kSkfRsaBlobSize);

  BinData point;
  // 131 bytes is one byte short of the 132-byte blob that genSm2KeyPair returned above.
  EXPECT_EQ(skfSm2BlobToPoint(BinData(rsa, 131), point), rc::kSkfBlobSize);
  // With the bit length still 4096, the blob yields no key.
  EXPECT_EQ(skfPublicKeyFromBlob(BinData(rsa, 268)), nullptr);
  BinData blob;
  // Truncated DER fails with 0xFFFFFFFF.
  EXPECT_EQ(skfSm2CipherDerToBlob(BinData("\x30\x03\x02\x01", 4), blob), 0xFFFFFFFFu);
  // With 0x43 the call fails on the algorithm. With 0x42 it passes that check, and the 111-byte
  // cipher blob then fails on size.
  EXPECT_EQ(skfBuildEnvelopedKeyBlob(BinData(std::string(112, 'x')), BinData("k"), 0x43, BinData(std::string(65, 4)),
                                     blob),
            rc::kSkfEnvelopeSymmAlg);
  EXPECT_EQ(skfBuildEnvelopedKeyBlob(BinData(std::string(111, 'x')), BinData("k"), 0x42, BinData(std::string(65, 4)),
                                     blob),
            rc::kSkfBlobSize);
}

}  // namespace
}  // namespace sigvale::test
