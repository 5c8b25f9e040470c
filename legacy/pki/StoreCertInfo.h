#pragma once
// StoreCertInfo: a certificate found in a system store with the place of its private key, as the
// store functions produce it. The key fields come from the certificate's key-provider property
// and are empty or 0 when it has none.
#include <string>

#include "legacy/pki/Cert.h"

namespace sigvale::legacy {

struct StoreCertInfo {
  std::u16string certID;             // Cert::getCertId
  Cert cert;
  std::u16string certStoreName;      // the system store it was found in
  std::u16string keyStoreName;       // provider name
  uint32_t keyStoreType = 0;         // provider type
  std::u16string certContainerName;  // key container
  uint32_t certKeySpec = 0;          // 1 exchange, 2 signature
};

}  // namespace sigvale::legacy
