/*
 * Builds a provider description with the name and path converted to UTF-16, registers it through
 * the platform's registerProvider, and turns a nonzero result into an error message.
 */
#include "platform/crypto/CryptoApi.h"
#include "platform/crypto/Providers.h"
#include "platform/text/Utf.h"
#include "softskf/tool/ProviderFile.h"

namespace softskf::tool {

bool registerInRegistry(const std::string& name, const std::string& libraryPath, std::string& error) {
  namespace p = sigvale::platform;
  p::ProviderInfo info;
  info.name = sigvale::text::toU16(name);
  info.type = p::PROV_RSA_FULL;
  info.imagePath = sigvale::text::toU16(libraryPath);
  // The same library path is used for both image paths.
  info.skfImagePath = info.imagePath;
  const p::DWORD r = p::registerProvider(info);
  if (r != 0) error = "registry: error " + std::to_string(r);
  return r == 0;
}

}  // namespace softskf::tool
