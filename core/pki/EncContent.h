#pragma once
// The encrypted content of an enveloped message: an owned copy of its PKCS7_ENC_CONTENT.
#include <cstdint>

#include "core/gateway/BinData.h"
#include "core/pki/Pkcs7Common.h"

namespace sigvale {

class EncContent final {
 public:
  EncContent() = default;
  EncContent(const EncContent& other);
  EncContent& operator=(const EncContent& other);
  EncContent(EncContent&&) noexcept = default;
  EncContent& operator=(EncContent&&) noexcept = default;

  bool set(const PKCS7_ENC_CONTENT* ec);
  bool empty() const { return !ec_; }

  uint32_t getEncData(BinData& out) const;
  // The content-encryption algorithm's OCTET STRING parameter (the IV).
  uint32_t getIV(BinData& out) const;
  // Symmetric code by the content-encryption OID: 0x46 RC4, 0x43 DES-CBC, 0x44 DES-EDE3-CBC,
  // 0x45 AES-128-CBC, 0x42 SM4, 0 for anything else.
  uint32_t getSymmAlg() const;

 private:
  EncContentPtr ec_;
};

}  // namespace sigvale
