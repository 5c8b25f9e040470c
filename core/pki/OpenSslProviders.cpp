#include "core/pki/OpenSslProviders.h"

#include <openssl/provider.h>

#include "core/gateway/Log.h"

namespace sigvale {

namespace {

// The two providers stay loaded for the life of the process; the handles are given back at exit,
// before OpenSSL's own clean-up (registered earlier, so run later), so nothing is left behind.
struct Providers {
  OSSL_PROVIDER* def = OSSL_PROVIDER_load(nullptr, "default");
  OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  ~Providers() {
    if (legacy != nullptr) OSSL_PROVIDER_unload(legacy);
    if (def != nullptr) OSSL_PROVIDER_unload(def);
  }
};

}  // namespace

bool ensureLegacyProviders() {
  static const Providers providers;
  static const bool loaded = [] {
    if (providers.def == nullptr || providers.legacy == nullptr) {
      log().warn("OpenSSL provider {} could not be loaded", providers.legacy == nullptr ? "legacy" : "default");
      return false;
    }
    return true;
  }();
  return loaded;
}

}  // namespace sigvale
