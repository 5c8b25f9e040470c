#pragma once
// A device (token) of a provider: one DEVHANDLE, 0 when not connected. Owned by one request;
// releasing it disconnects the device, which also invalidates its applications and containers.
#include <cstdint>
#include <string>
#include <vector>

#include "core/skf/SkfProv.h"

namespace sigvale {

class SkfApp;

// DEVINFO of the device, character arrays as strings (up to their first NUL).
struct SkfDevInfo {
  uint8_t versionMajor = 0, versionMinor = 0;
  std::string manufacturer, issuer, label, serialNumber;
  uint8_t hwVersionMajor = 0, hwVersionMinor = 0;
  uint8_t firmwareVersionMajor = 0, firmwareVersionMinor = 0;
  uint32_t algSymCap = 0, algAsymCap = 0, algHashCap = 0, devAuthAlgId = 0;
  uint32_t totalSpace = 0, freeSpace = 0, maxEccBufferSize = 0, maxBufferSize = 0;
  uint8_t reserved[64] = {};
};

class SkfDev final {
 public:
  SkfDev() = default;
  ~SkfDev();
  SkfDev(const SkfDev&) = delete;
  SkfDev& operator=(const SkfDev&) = delete;

  bool isOpen() const { return handle_ != nullptr; }
  const SkfProv* prov() const { return prov_; }
  DEVHANDLE handle() const { return handle_; }

  // Takes a freshly connected handle; kSkfHandleAlreadyHeld when this object holds one.
  uint32_t attach(const SkfProv* prov, DEVHANDLE handle);
  uint32_t disconnect();

  uint32_t getDevInfo(SkfDevInfo& out) const;
  // Empty when the device information cannot be read.
  std::string serialNumber() const;
  uint32_t listApps(std::vector<std::u16string>& names) const;
  uint32_t openApp(const std::u16string& name, SkfApp& target) const;

 private:
  const SkfProv* prov_ = nullptr;
  DEVHANDLE handle_ = nullptr;
};

}  // namespace sigvale
