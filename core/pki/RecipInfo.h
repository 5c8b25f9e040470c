#pragma once
// One recipient of an enveloped message: an owned copy of its PKCS7_RECIP_INFO.
#include <cstdint>

#include "core/gateway/BinData.h"
#include "core/pki/Cert.h"
#include "core/pki/Pkcs7Common.h"

namespace sigvale {

class RecipInfo final {
 public:
  RecipInfo() = default;
  RecipInfo(const RecipInfo& other);
  RecipInfo& operator=(const RecipInfo& other);
  RecipInfo(RecipInfo&&) noexcept = default;
  RecipInfo& operator=(RecipInfo&&) noexcept = default;

  bool set(const PKCS7_RECIP_INFO* ri);
  bool empty() const { return !ri_; }
  const PKCS7_RECIP_INFO* get() const { return ri_.get(); }

  // The encrypted content-encryption key.
  uint32_t getEncKey(BinData& out) const;
  bool isMatch(const Cert& cert) const;

 private:
  RecipInfoPtr ri_;
};

}  // namespace sigvale
