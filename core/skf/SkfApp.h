#pragma once
// An application of a device: one HAPPLICATION, 0 when not open. Only ever detached (the
// device's disconnection releases it).
#include <cstdint>
#include <string>
#include <vector>

#include "core/skf/SkfProv.h"

namespace sigvale {

class SkfContainer;

class SkfApp final {
 public:
  SkfApp() = default;
  SkfApp(const SkfApp&) = delete;
  SkfApp& operator=(const SkfApp&) = delete;

  bool isOpen() const { return handle_ != nullptr; }
  const SkfProv* prov() const { return prov_; }

  uint32_t attach(const SkfProv* prov, HAPPLICATION handle);
  uint32_t detach();

  uint32_t listContainers(std::vector<std::u16string>& names) const;
  uint32_t openContainer(const std::u16string& name, SkfContainer& target) const;
  uint32_t createContainer(const std::u16string& name, SkfContainer& target) const;
  // Verifies the user PIN; the device's retry count lands in retryCount whatever the result.
  uint32_t verifyUserPin(const std::u16string& pin, ULONG* retryCount) const;

 private:
  // The open-by-name pattern shared by open and create.
  uint32_t containerByName(const std::u16string& name, SkfContainer& target, bool create) const;

  const SkfProv* prov_ = nullptr;
  HAPPLICATION handle_ = nullptr;
};

}  // namespace sigvale
