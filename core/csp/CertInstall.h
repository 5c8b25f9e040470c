#pragma once
// Installing issued certificates: each user certificate is linked to the container its key-pair
// record names; authority certificates go to the trusted stores.
#include <cstdint>
#include <string>

#include "core/pki/CertAndKeyInfo.h"
#include "core/pki/Pkcs7.h"

namespace sigvale {

struct InstallTarget {
  std::u16string storeName;    // store for user certificates
  bool saveUserCertToCsp = false;
  uint32_t importResult = 0xFFFFFFFF;  // result of storing the certificate in its container
  CertAndKeyInfo installed;            // the (last) user certificate installed
};

// Every certificate of a signed-data message. 0x21250004 when a user certificate was installed,
// 0 when only authority certificates were.
uint32_t installCertChain(const Pkcs7& p7, InstallTarget& target);
// One user certificate; fails with 0x21250002 when no key-pair record names its key.
uint32_t installSignCert(const Cert& cert, InstallTarget& target);

}  // namespace sigvale
