/*
 * Enumerates the installed CryptoAPI providers by index into name and type pairs, asking each
 * index first for its size and then for its name.
 */
#include "core/csp/CSPDev.h"

#include "core/gateway/ResultCodes.h"
#include "platform/crypto/CryptoApi.h"

namespace sigvale {

using namespace platform;

uint32_t CSPDev::listDev(std::vector<CspDevInfo>& out) {
  std::vector<CspDevInfo> found;
  for (DWORD index = 0;; ++index) {
    DWORD type = 0;
    DWORD bytes = 0;
    if (!CryptEnumProvidersW(index, nullptr, 0, &type, nullptr, &bytes)) {
      // A damaged registration is skipped and the next index tried.
      if (GetLastError() == NTE_FAIL) continue;  // one damaged registration
      break;
    }
    std::u16string name(bytes / sizeof(char16_t), u'\0');
    if (!CryptEnumProvidersW(index, nullptr, 0, &type, name.data(), &bytes)) break;
    name.resize(bytes / sizeof(char16_t));
    while (!name.empty() && name.back() == u'\0') name.pop_back();
    found.push_back({name, type});
  }
  const DWORD err = GetLastError();
  // Only the normal end of enumeration counts as success; any other error discards what was found.
  if (err != ERROR_NO_MORE_ITEMS && err != ERROR_MORE_DATA) return rc::kCspEnumFailed;
  out = std::move(found);
  return rc::kOk;
}

}  // namespace sigvale
