#pragma once
// One system certificate store of the current user, by name. Every operation opens the store,
// works and closes it again; no handle is kept between operations.
#include <cstdint>
#include <string>
#include <vector>

#include "core/pki/CertAndKeyInfo.h"

namespace sigvale {

class CertStore final {
 public:
  uint32_t init(const std::u16string& name);
  // Every certificate in enumeration order, with its key location when it has one.
  uint32_t listCertAndKeyInfo(std::vector<CertAndKeyInfo>& out) const;
  // The first certificate whose identifier equals certId; 0x02050007 when it has no key link
  // (out.cert is set then), -1 when there is none.
  uint32_t findCertAndKeyInfoByID(const std::u16string& certId, CertAndKeyInfo& out) const;
  uint32_t findPriKey(const Cert& cert, PriKeyInfo& out) const;
  uint32_t delCert(const Cert& cert, bool delKey) const;
  // Adds without a key link; replace false keeps an existing copy with its properties.
  uint32_t importCert(const Cert& cert, bool replace) const;
  // Adds with a key link, replacing an existing copy.
  uint32_t importCertAndKeyInfo(const Cert& cert, const PriKeyInfo& info) const;

  const std::u16string& name() const { return name_; }

 private:
  std::u16string name_;
};

}  // namespace sigvale
