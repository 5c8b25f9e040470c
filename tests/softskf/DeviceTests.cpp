// Devices and applications as a caller of the library sees them: the exported names, the
// name lists and their size queries, the device information layout, and tokens taken away.
#include <cstring>

#include "tests/softskf/TokenFixture.h"

namespace softskf::test {
namespace {

// Each name in kSkfNames must resolve to a symbol in the loaded library.
TEST(SkfExports, EveryNameOfTheInterfaceIsExported) {
  for (const char* name : kSkfNames) EXPECT_NE(skf().symbol(name), nullptr) << name;
}

TEST(SkfExports, FunctionsNotOfferedAnswerNotSupported) {
  using Fn0 = ULONG (*)();
  // Looked up by name and cast to a hand-written signature rather than called through api_. The
  // cast type must match the exported function's parameter list.
  auto cancel = reinterpret_cast<Fn0>(skf().symbol("SKF_CancelWaitForDevEvent"));
  auto closeHandle = reinterpret_cast<ULONG (*)(HANDLE)>(skf().symbol("SKF_CloseHandle"));
  EXPECT_EQ(cancel(), SAR_NOTSUPPORTYETERR);
  EXPECT_EQ(closeHandle(nullptr), SAR_NOTSUPPORTYETERR);
}

TEST_F(TokenTest, EnumDevListsPresentTokensWithTheTwoCallPattern) {
  // tokB is unplugged right after creation, so with 1 (present only) the list holds tokA and tokC.
  makeToken("tokB", "SN-B-0002");
  ASSERT_EQ(runTool({"unplug", "--token", "tokB"}), 0);
  makeToken("tokC", "SN-C-0003");

  ULONG size = 0;
  ASSERT_EQ(api_.SKF_EnumDev(1, nullptr, &size), 0u);
  // Worked example: "tokA\0tokC\0\0" is 5 + 5 + 1 = 11 bytes.
  EXPECT_EQ(size, std::strlen("tokA") + 1 + std::strlen("tokC") + 1 + 1);  // names, their NULs, the empty name

  // A buffer one byte short must be refused, and the required size must be written back through
  // the length argument.
  std::vector<char> small(size - 1);
  ULONG smallSize = static_cast<ULONG>(small.size());
  EXPECT_EQ(api_.SKF_EnumDev(1, small.data(), &smallSize), SAR_BUFFER_TOO_SMALL);
  EXPECT_EQ(smallSize, size);

  std::vector<char> list(size + 2, '\x7f');  // the system passes two bytes more, zeroed
  std::fill(list.begin(), list.end(), 0);
  ULONG listSize = static_cast<ULONG>(list.size());
  ASSERT_EQ(api_.SKF_EnumDev(1, list.data(), &listSize), 0u);
  // The reported length is the used size, not the larger buffer size.
  EXPECT_EQ(listSize, size);
  EXPECT_EQ(splitNames(list), (std::vector<std::string>{"tokA", "tokC"}));
  // The last name's NUL and the list's closing empty name sit at size-2 and size-1.
  EXPECT_EQ(list[size - 1], '\0');
  EXPECT_EQ(list[size - 2], '\0');

  // Not only present devices: the unplugged one too.
  std::vector<char> all = twoCall([&](char* b, ULONG* n) { return api_.SKF_EnumDev(0, b, n); });
  EXPECT_EQ(splitNames(all), (std::vector<std::string>{"tokA", "tokC", "tokB"}));
}

TEST_F(TokenTest, EmptyDeviceListIsTheEmptyName) {
  // Deleting the fixture's only token leaves nothing, and the list must still be a lone NUL rather
  // than zero bytes.
  ASSERT_EQ(runTool({"delete", "--token", "tokA"}), 0);
  std::vector<char> list = twoCall([&](char* b, ULONG* n) { return api_.SKF_EnumDev(1, b, n); });
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0], '\0');
  EXPECT_TRUE(splitNames(list).empty());
}

TEST_F(TokenTest, DevInfoIsThePacked294ByteStructure) {
  DEVHANDLE dev = connect();
  // The caller hands a zeroed 294-byte buffer; read the fields at the standard's offsets.
  std::vector<uint8_t> raw(294 + 8, 0xEE);
  std::fill(raw.begin(), raw.begin() + 294, 0);
  ASSERT_EQ(api_.SKF_GetDevInfo(dev, reinterpret_cast<DEVINFO*>(raw.data())), 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&raw[162]), "SN-A-0001");     // SerialNumber
  EXPECT_STREQ(reinterpret_cast<const char*>(&raw[130]), "label of tokA");  // Label
  EXPECT_NE(raw[2], 0);                                                      // Manufacturer
  uint32_t maxBuffer = 0;
  // Copied with memcpy because offset 226 is not 4-byte aligned within the packed layout.
  std::memcpy(&maxBuffer, &raw[226], 4);
  EXPECT_GT(maxBuffer, 0u);
  for (size_t i = 294; i < raw.size(); ++i) EXPECT_EQ(raw[i], 0xEE) << "written past the structure at " << i;
}

TEST_F(TokenTest, ApplicationAndContainerNameLists) {
  DEVHANDLE dev = connect();
  std::vector<char> apps = twoCall([&](char* b, ULONG* n) { return api_.SKF_EnumApplication(dev, b, n); });
  EXPECT_EQ(splitNames(apps), (std::vector<std::string>{kApp}));

  HAPPLICATION app = login(dev);
  createContainer(app, "c1");
  createContainer(app, "second container");
  std::vector<char> cs = twoCall([&](char* b, ULONG* n) { return api_.SKF_EnumContainer(app, b, n); });
  EXPECT_EQ(splitNames(cs), (std::vector<std::string>{"c1", "second container"}));

  HCONTAINER dup = nullptr;
  // Creating a container whose name already exists must fail.
  EXPECT_NE(api_.SKF_CreateContainer(app, const_cast<char*>("c1"), &dup), 0u);
  HCONTAINER missing = nullptr;
  EXPECT_NE(api_.SKF_OpenContainer(app, const_cast<char*>("nope"), &missing), 0u);
  HAPPLICATION noApp = nullptr;
  // Only a missing application has its own error code checked. The container failures above are
  // only required to be non-zero.
  EXPECT_EQ(api_.SKF_OpenApplication(dev, const_cast<char*>("OTHER"), &noApp), SAR_APPLICATION_NOT_EXISTS);

  ASSERT_EQ(api_.SKF_DeleteContainer(app, const_cast<char*>("c1")), 0u);
  cs = twoCall([&](char* b, ULONG* n) { return api_.SKF_EnumContainer(app, b, n); });
  EXPECT_EQ(splitNames(cs), (std::vector<std::string>{"second container"}));
}

TEST_F(TokenTest, UnpluggedTokenAnswersDeviceRemovedUntilPluggedAgain) {
  DEVHANDLE dev = connect();
  HAPPLICATION app = login(dev);
  std::vector<uint8_t> xy;
  HCONTAINER c = sm2Container(app, "c1", &xy);

  ASSERT_EQ(runTool({"unplug", "--token", "tokA"}), 0);
  // Preset to a value that is neither state, so the call must really overwrite it.
  ULONG state = 7;
  // State is queried by name and still succeeds while the token is away. Calls through handles
  // report SAR_DEVICE_REMOVED instead.
  EXPECT_EQ(api_.SKF_GetDevState(const_cast<char*>("tokA"), &state), 0u);
  EXPECT_EQ(state, DEV_ABSENT_STATE);
  ULONG retry = 0;
  EXPECT_EQ(verify(app, kUserPin, &retry), SAR_DEVICE_REMOVED);
  DEVINFO info{};
  EXPECT_EQ(api_.SKF_GetDevInfo(dev, &info), SAR_DEVICE_REMOVED);
  ULONG len = 0;
  EXPECT_EQ(api_.SKF_ExportPublicKey(c, 1, nullptr, &len), SAR_DEVICE_REMOVED);
  ECCSIGNATUREBLOB sig{};
  std::vector<uint8_t> digest(32, 1);
  EXPECT_EQ(api_.SKF_ECCSignData(c, digest.data(), 32, &sig), SAR_DEVICE_REMOVED);
  DEVHANDLE again = nullptr;
  EXPECT_EQ(api_.SKF_ConnectDev(const_cast<char*>("tokA"), &again), SAR_DEVICE_REMOVED);
  std::vector<char> list = twoCall([&](char* b, ULONG* n) { return api_.SKF_EnumDev(1, b, n); });
  EXPECT_TRUE(splitNames(list).empty());

  ASSERT_EQ(runTool({"plug", "--token", "tokA"}), 0);
  EXPECT_EQ(api_.SKF_GetDevState(const_cast<char*>("tokA"), &state), 0u);
  EXPECT_EQ(state, DEV_PRESENT_STATE);
  // The container handle opened before the unplug works again once the token is back, without
  // reconnecting.
  EXPECT_EQ(api_.SKF_ECCSignData(c, digest.data(), 32, &sig), 0u);
}

TEST_F(TokenTest, DamagedTokenFileIsAnErrorNotACrash) {
  DEVHANDLE dev = connect();
  const std::string file = profile_.root() + "/softskf/tokens/tokA/token.json";
  const std::string good = sigvale::test::readFile(file);
  // Four damaged contents: empty, truncated to half, valid JSON with a wrong-typed field, and 1000
  // bytes of 0xFF. Each must give SAR_FILEERR from both calls.
  for (const std::string& bad : {std::string(), good.substr(0, good.size() / 2), std::string("{\"serial\": 5}"),
                                 std::string(1000, '\xff')}) {
    sigvale::test::writeFile(file, bad);
    DEVINFO info{};
    EXPECT_EQ(api_.SKF_GetDevInfo(dev, &info), SAR_FILEERR);
    HAPPLICATION app = nullptr;
    EXPECT_EQ(api_.SKF_OpenApplication(dev, const_cast<char*>(kApp), &app), SAR_FILEERR);
  }
  // Restoring the original file makes the same device handle usable again.
  sigvale::test::writeFile(file, good);
  DEVINFO info{};
  EXPECT_EQ(api_.SKF_GetDevInfo(dev, &info), 0u);
}

// This process keeps what it last read of a token; a token that another process replaces, again
// and again with records of the same size, is read anew every time.
TEST_F(TokenTest, TokenReplacedByAnotherProcessIsReadAnew) {
  DEVHANDLE dev = connect();
  std::string serial = "SN-A-0001";
  for (int i = 1; i <= 6; ++i) {
    DEVINFO info{};
    ASSERT_EQ(api_.SKF_GetDevInfo(dev, &info), 0u);
    EXPECT_STREQ(info.SerialNumber, serial.c_str());
    ASSERT_EQ(runTool({"delete", "--token", "tokA"}), 0);
    // "SN-B-000i" has the same nine characters as "SN-A-0001", so every replacement record keeps
    // the same size. The loop ends with SN-B-0006 on the token.
    serial = "SN-B-000" + std::to_string(i);
    makeToken("tokA", serial);
  }
  DEVINFO info{};
  ASSERT_EQ(api_.SKF_GetDevInfo(dev, &info), 0u);
  EXPECT_STREQ(info.SerialNumber, serial.c_str());
}

TEST_F(TokenTest, DisconnectReleasesEverythingUnderTheDevice) {
  DEVHANDLE dev = nullptr;
  ASSERT_EQ(api_.SKF_ConnectDev(const_cast<char*>("tokA"), &dev), 0u);
  HAPPLICATION app = login(dev);
  HCONTAINER c = createContainer(app, "c1");
  // Disconnecting invalidates the application and container handles opened under the device, and
  // the device handle itself. That is why a second disconnect is refused.
  ASSERT_EQ(api_.SKF_DisConnectDev(dev), 0u);
  ULONG type = 0, retry = 0;
  EXPECT_EQ(api_.SKF_GetContainerType(c, &type), SAR_INVALIDHANDLEERR);
  EXPECT_EQ(verify(app, kUserPin, &retry), SAR_INVALIDHANDLEERR);
  EXPECT_EQ(api_.SKF_DisConnectDev(dev), SAR_INVALIDHANDLEERR);
}

}  // namespace
}  // namespace softskf::test
