#pragma once
// A certificate together with where its private key lives (a CSP container or an SKF container).
#include <cstdint>
#include <string>

#include "core/pki/Cert.h"

namespace sigvale {

// Kinds of key holder.
inline constexpr uint32_t kKeyHolderCsp = 1;

// Key specs of a container (CryptoAPI numbering).
inline constexpr uint32_t kAtKeyExchange = 1;
inline constexpr uint32_t kAtSignature = 2;

struct PriKeyInfo {
  std::u16string providerName;  // CSP or SKF provider name
  uint32_t providerType = 0;    // CryptoAPI provider type
  uint32_t providerDevType = 0; // kind of key holder
  std::u16string appName;       // SKF application; empty for CSP keys
  std::u16string containerName;
  bool isSignKey = false;       // the container's signature key (not its exchange key)
};

struct CertAndKeyInfo {
  Cert cert;
  bool hasKey = false;
  PriKeyInfo priKeyInfo;  // meaningful only when hasKey
};

}  // namespace sigvale
