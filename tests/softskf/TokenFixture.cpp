/*
 * Helpers behind TokenTest. A test starts from the token that SetUp makes and reaches it through
 * connect(), which records each handle so TearDown can disconnect it. It then opens and logs in to
 * the fixed application and creates containers and SM2 key pairs. The free twoCall helpers run a
 * size query and then a fill call against any SKF export. Setup steps check their results with
 * EXPECT, so a failed step is recorded but its handle is still returned.
 */
#include "tests/softskf/TokenFixture.h"

namespace softskf::test {

std::vector<char> twoCall(const std::function<ULONG(char*, ULONG*)>& call, ULONG* rv) {
  ULONG size = 0;
  ULONG r = call(nullptr, &size);
  std::vector<char> buf;
  if (r == 0) {
    // The '\x7f' filler makes any bytes the second call leaves unwritten visible to comparisons.
    buf.assign(size, '\x7f');
    r = call(buf.data(), &size);
    // Trims the buffer to the length the second call reports. When the first call fails, the
    // buffer stays empty and rv receives that first failure code.
    buf.resize(size);
  }
  if (rv) *rv = r;
  return buf;
}

std::vector<uint8_t> twoCallBytes(const std::function<ULONG(BYTE*, ULONG*)>& call, ULONG* rv) {
  std::vector<char> b = twoCall([&](char* p, ULONG* n) { return call(reinterpret_cast<BYTE*>(p), n); }, rv);
  return std::vector<uint8_t>(b.begin(), b.end());
}

void TokenTest::TearDown() {
  for (DEVHANDLE d : devices_) api_.SKF_DisConnectDev(d);
}

DEVHANDLE TokenTest::connect(const std::string& name) {
  DEVHANDLE dev = nullptr;
  EXPECT_EQ(api_.SKF_ConnectDev(const_cast<char*>(name.c_str()), &dev), 0u);
  // The handle is pushed even when the connect call fails, so TearDown disconnects it too.
  devices_.push_back(dev);
  return dev;
}

HAPPLICATION TokenTest::openApp(DEVHANDLE dev) {
  HAPPLICATION app = nullptr;
  EXPECT_EQ(api_.SKF_OpenApplication(dev, const_cast<char*>(kApp), &app), 0u);
  return app;
}

ULONG TokenTest::verify(HAPPLICATION app, const std::string& pin, ULONG* retry, ULONG type) {
  return api_.SKF_VerifyPIN(app, type, const_cast<char*>(pin.c_str()), retry);
}

HAPPLICATION TokenTest::login(DEVHANDLE dev, const std::string& pin) {
  HAPPLICATION app = openApp(dev);
  ULONG retry = 0;
  EXPECT_EQ(verify(app, pin, &retry), 0u);
  return app;
}

HCONTAINER TokenTest::createContainer(HAPPLICATION app, const std::string& name) {
  HCONTAINER c = nullptr;
  EXPECT_EQ(api_.SKF_CreateContainer(app, const_cast<char*>(name.c_str()), &c), 0u);
  return c;
}

HCONTAINER TokenTest::sm2Container(HAPPLICATION app, const std::string& name, std::vector<uint8_t>* xy) {
  HCONTAINER c = createContainer(app, name);
  ECCPUBLICKEYBLOB blob{};
  EXPECT_EQ(api_.SKF_GenECCKeyPair(c, softskf::SGD_SM2_1, &blob), 0u);
  if (xy) {
    // Takes bytes 32 to 63 of each coordinate field, so xy ends up 64 bytes long: X, then Y.
    xy->assign(blob.XCoordinate + 32, blob.XCoordinate + 64);
    xy->insert(xy->end(), blob.YCoordinate + 32, blob.YCoordinate + 64);
  }
  return c;
}

}  // namespace softskf::test
