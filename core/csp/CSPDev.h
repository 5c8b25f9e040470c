#pragma once
// The cryptographic service providers installed on the machine.
#include <cstdint>
#include <string>
#include <vector>

namespace sigvale {

struct CspDevInfo {
  std::u16string name;
  uint32_t type = 0;
};

class CSPDev final {
 public:
  // Every provider in the platform's enumeration order; a damaged registration is skipped. On
  // failure `out` is left as it was.
  static uint32_t listDev(std::vector<CspDevInfo>& out);
};

}  // namespace sigvale
