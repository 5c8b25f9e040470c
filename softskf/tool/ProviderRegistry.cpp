#include "platform/crypto/CryptoApi.h"
#include "platform/crypto/Providers.h"
#include "platform/registry/Registry.h"
#include "platform/text/Utf.h"
#include "softskf/tool/ProviderFile.h"

namespace softskf::tool {

bool registerInRegistry(const std::string& name, const std::string& libraryPath, std::string& error) {
  namespace p = sigvale::platform;
  if (name.empty() || name.find('\\') != std::string::npos) {
    error = "a provider name must not be empty nor hold a backslash";
    return false;
  }
  const std::u16string library = sigvale::text::toU16(libraryPath);
  p::RegTransaction tx(HKEY_LOCAL_MACHINE);
  p::RegKey k;
  p::LSTATUS s = tx.status();
  if (s == p::ERROR_SUCCESS) s = k.create(HKEY_LOCAL_MACHINE, std::u16string(p::kProviderRoot) + u"\\" + sigvale::text::toU16(name));
  if (s == p::ERROR_SUCCESS) s = k.setDword(u"Type", p::PROV_RSA_FULL);
  if (s == p::ERROR_SUCCESS) s = k.setString(u"Image Path", library);
  if (s == p::ERROR_SUCCESS) s = k.setString(u"SKFImage Path", library);
  if (s == p::ERROR_SUCCESS) s = tx.commit();
  if (s != p::ERROR_SUCCESS) error = "registry: error " + std::to_string(s);
  return s == p::ERROR_SUCCESS;
}

}  // namespace softskf::tool
