/*
 * Wraps one SKF device handle and sends every token call through the provider's typed call helper.
 * attach stores a handle that was connected elsewhere, and disconnect or the destructor releases
 * it. The other methods need the handle open. getDevInfo copies the fixed-size DEVINFO into owned
 * strings and numbers. openApp checks the application name against the device's own list before
 * opening it and hands the new handle to the SkfApp.
 */
#include "core/skf/SkfDev.h"

#include <cstring>

#include "core/skf/SkfApp.h"
#include "core/skf/SkfNames.h"
#include "platform/text/Utf.h"

namespace sigvale {

namespace {

// Takes the bytes up to the first NUL, or all size bytes when the field has none. A 64-byte label
// "AB\0..." gives "AB", and a full 64-byte label without a NUL gives all 64 characters, so nothing
// past the array is read.
std::string fixedText(const char* field, size_t size) {
  const void* nul = std::memchr(field, 0, size);
  return std::string(field, nul ? static_cast<const char*>(nul) - field : size);
}

}  // namespace

// The disconnect result is dropped here, and the cleared handle makes isOpen false afterwards.
SkfDev::~SkfDev() {
  if (isOpen()) prov_->call<skffn::DisConnectDev>(SkfFn::DisConnectDev, handle_);
  handle_ = nullptr;
}

uint32_t SkfDev::attach(const SkfProv* prov, DEVHANDLE handle) {
  // Refusing a second handle means a connected one is never overwritten without first being
  // disconnected.
  if (isOpen()) return rc::kSkfHandleAlreadyHeld;
  prov_ = prov;
  handle_ = handle;
  return rc::kOk;
}

uint32_t SkfDev::disconnect() {
  if (!isOpen()) return rc::kSkfNotOpen;
  prov_->call<skffn::DisConnectDev>(SkfFn::DisConnectDev, handle_);  // its result changes nothing
  // The handle is cleared whatever the call returned, so the object never disconnects the same
  // handle twice.
  handle_ = nullptr;
  return rc::kOk;
}

uint32_t SkfDev::getDevInfo(SkfDevInfo& out) const {
  if (!isOpen()) return rc::kSkfDevInfoNotConnected;
  DEVINFO info;
  // Zeroed so that text arrays the token leaves unfilled read as empty strings.
  std::memset(&info, 0, sizeof info);
  const uint32_t rv = prov_->call<skffn::GetDevInfo>(SkfFn::GetDevInfo, handle_, &info);
  if (rv != rc::kOk) return rv;
  out.versionMajor = info.Version.major;
  out.versionMinor = info.Version.minor;
  out.manufacturer = fixedText(info.Manufacturer, sizeof info.Manufacturer);
  out.issuer = fixedText(info.Issuer, sizeof info.Issuer);
  out.label = fixedText(info.Label, sizeof info.Label);
  out.serialNumber = fixedText(info.SerialNumber, sizeof info.SerialNumber);
  out.hwVersionMajor = info.HWVersion.major;
  out.hwVersionMinor = info.HWVersion.minor;
  out.firmwareVersionMajor = info.FirmwareVersion.major;
  out.firmwareVersionMinor = info.FirmwareVersion.minor;
  out.algSymCap = info.AlgSymCap;
  out.algAsymCap = info.AlgAsymCap;
  out.algHashCap = info.AlgHashCap;
  out.devAuthAlgId = info.DevAuthAlgId;
  out.totalSpace = info.TotalSpace;
  out.freeSpace = info.FreeSpace;
  out.maxEccBufferSize = info.MaxECCBufferSize;
  out.maxBufferSize = info.MaxBufferSize;
  std::memcpy(out.reserved, info.Reserved, sizeof out.reserved);
  return rc::kOk;
}

std::string SkfDev::serialNumber() const {
  SkfDevInfo info;
  // A failed read and an empty serial number both give the empty string.
  return getDevInfo(info) == rc::kOk ? info.serialNumber : std::string();
}

uint32_t SkfDev::listApps(std::vector<std::u16string>& names) const {
  // Cleared first, so names is empty on every failure return.
  names.clear();
  if (!isOpen()) return rc::kSkfAppListNotConnected;
  BinData list;
  const uint32_t rv = skfTwoCall(
      [&](BYTE* buf, ULONG* len) {
        return prov_->call<skffn::EnumApplication>(SkfFn::EnumApplication, handle_, reinterpret_cast<LPSTR>(buf),
                                                   len);
      },
      list);
  if (rv != rc::kOk) return rv;
  names = splitSkfNames(reinterpret_cast<const char*>(list.buf()), list.len());
  return rc::kOk;
}

uint32_t SkfDev::openApp(const std::u16string& name, SkfApp& target) const {
  if (target.isOpen()) return rc::kSkfAppAlreadyOpen;
  std::vector<std::u16string> names;
  // Its result is not checked: on failure names stays empty, so the lookup below returns
  // kSkfAppNotFound.
  listApps(names);
  if (!skfNameListed(names, name)) return rc::kSkfAppNotFound;
  // The provider takes application names as UTF-8.
  std::string u8 = text::toU8(name);
  HAPPLICATION h = nullptr;
  const uint32_t rv = prov_->call<skffn::OpenApplication>(SkfFn::OpenApplication, handle_, u8.data(), &h);
  if (rv != rc::kOk) return rv;
  return target.attach(prov_, h);
}

}  // namespace sigvale
