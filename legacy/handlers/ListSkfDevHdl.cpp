/*
 * Reads the SKF library path of each registered provider from the registry, loads each library and
 * binds four device calls. For every device a library enumerates, it connects, reads the device
 * information and keeps the serial number. A library that fails to load or lacks a call is
 * skipped, as is a device that refuses to connect. The answer is Success even with an empty list.
 */
#include "legacy/handlers/ListSkfDevHdl.h"

#include <cstring>
#include <vector>

#include "legacy/util/AnswerWriter.h"
#include "legacy/util/RequestFields.h"
#include "platform/crypto/Providers.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/registry/Registry.h"
#include "platform/text/Utf.h"
#include "softskf/SkfTypes.h"

namespace sigvale::legacy {

using namespace platform;

namespace {

// The device calls this route needs, bound by their standard names.
struct SkfDeviceCalls {
  ULONG (*EnumDev)(BOOL, LPSTR, ULONG*) = nullptr;
  ULONG (*ConnectDev)(LPSTR, DEVHANDLE*) = nullptr;
  ULONG (*GetDevInfo)(DEVHANDLE, DEVINFO*) = nullptr;
  ULONG (*DisConnectDev)(DEVHANDLE) = nullptr;

  bool bind(const DynamicLibrary& lib) {
    EnumDev = lib.function<decltype(EnumDev)>("SKF_EnumDev");
    ConnectDev = lib.function<decltype(ConnectDev)>("SKF_ConnectDev");
    GetDevInfo = lib.function<decltype(GetDevInfo)>("SKF_GetDevInfo");
    DisConnectDev = lib.function<decltype(DisConnectDev)>("SKF_DisConnectDev");
    // All four are required; one missing function skips the whole library.
    return EnumDev && ConnectDev && GetDevInfo && DisConnectDev;
  }
};

// The SKF library paths of the token providers, in enumeration order: "SKFImage Path" (with a
// space) or, failing that, "SKFImagePath".
std::vector<std::u16string> skfLibraryPaths() {
  std::vector<std::u16string> paths;
  RegKey root;
  std::vector<std::u16string> names;
  // A missing root key or an unreadable subkey list gives no paths.
  if (root.open(HKEY_LOCAL_MACHINE, kProviderRoot) != ERROR_SUCCESS || root.subKeyNames(names) != ERROR_SUCCESS) {
    return paths;
  }
  for (const auto& name : names) {
    RegKey provider;
    // A provider key that cannot be opened is skipped; one with neither value adds no path.
    if (provider.open(root.get(), name) != ERROR_SUCCESS) continue;
    std::u16string path;
    if (provider.getString(u"SKFImage Path", path) == ERROR_SUCCESS ||
        provider.getString(u"SKFImagePath", path) == ERROR_SUCCESS) {
      paths.push_back(path);
    }
  }
  return paths;
}

// Device names: the two-call list of zero-terminated names ending at an empty one.
std::vector<std::string> deviceNames(const SkfDeviceCalls& skf) {
  // The first call asks only for the length; the second fills the buffer.
  ULONG len = 0;
  if (skf.EnumDev(1, nullptr, &len) != softskf::SAR_OK) return {};
  // The extra zeroed bytes keep a terminator in the buffer even when the reported length leaves
  // none, so the scan below stops inside it.
  std::vector<char> buf(size_t(len) + 16, '\0');
  if (skf.EnumDev(1, buf.data(), &len) != softskf::SAR_OK) return {};
  std::vector<std::string> names;
  // Stops at the first empty name or the buffer end; for example "A\0B\0\0" gives "A" and "B".
  for (const char* p = buf.data(); p < buf.data() + buf.size() && *p != '\0'; p += std::strlen(p) + 1) {
    names.emplace_back(p, strnlen(p, buf.data() + buf.size() - p));
  }
  return names;
}

void appendSerialNumbers(const std::string& libraryPath, std::vector<std::u16string>& out) {
  DynamicLibrary lib(libraryPath);
  SkfDeviceCalls skf;
  if (!lib.loaded() || !skf.bind(lib)) return;
  for (std::string name : deviceNames(skf)) {
    DEVHANDLE dev = nullptr;
    if (skf.ConnectDev(name.data(), &dev) != softskf::SAR_OK) continue;
    DEVINFO info{};
    if (skf.GetDevInfo(dev, &info) == softskf::SAR_OK) {
      // The serial field need not be zero-terminated, so its length is capped at the field size.
      const size_t n = strnlen(info.SerialNumber, sizeof info.SerialNumber);
      out.push_back(text::toU16(std::string(info.SerialNumber, n)));
    }
    // Disconnects even when the device information could not be read.
    skf.DisConnectDev(dev);
  }
}

}  // namespace

bool listSkfDevHdl::doInitReq(const std::string& paramsUtf8) {
  RequestFields f;
  return f.parse(paramsUtf8) && f.readUint("mode", mode_) && f.readStr("b64Cert", b64Cert_);
}

bool listSkfDevHdl::doGetResp(std::string& answerUtf8) {
  std::vector<std::u16string> serials;
  // A non-empty "b64Cert" skips the search and answers an empty list.
  if (b64Cert_.empty()) {
    for (const auto& path : skfLibraryPaths()) appendSerialNumbers(text::toU8(path), serials);
  }
  AnswerWriter w;
  w.key(u"devlist").startArray();
  for (const auto& s : serials) w.str(s);
  w.endArray();
  writeRetOk(w);
  answerUtf8 = w.finish();
  return true;
}

}  // namespace sigvale::legacy
