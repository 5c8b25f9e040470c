#include "core/pki/OpenSslProviders.h"

#include <openssl/provider.h>

#include "core/gateway/Log.h"

namespace sigvale {

bool ensureLegacyProviders() {
  static const bool loaded = [] {
    // Handles are kept for the life of the process on purpose.
    OSSL_PROVIDER* def = OSSL_PROVIDER_load(nullptr, "default");
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    if (def == nullptr || legacy == nullptr) {
      log().warn("OpenSSL provider {} could not be loaded", legacy == nullptr ? "legacy" : "default");
      return false;
    }
    return true;
  }();
  return loaded;
}

}  // namespace sigvale
