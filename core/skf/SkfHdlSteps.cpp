/*
 * Chains the shared SKF lookups in order: provider info by name, then the bound provider, the
 * certificate's key location and device, opening the key, and the PIN check. Each step is logged
 * under its own label, so a failing code shows where it came from.
 */
#include "core/skf/SkfHdlSteps.h"

#include <algorithm>

#include "core/gateway/DataConvention.h"
#include "core/gateway/Log.h"
#include "core/services/HandlerSteps.h"

namespace sigvale {

uint32_t skfProvByName(const std::u16string& provName, SkfProv*& prov) {
  SkfProvInfo info;
  if (uint32_t rv = logStep("get skf prov info", getSkfProvInfoByName(provName, info))) return rv;
  return getSkfProv(info, prov);
}

uint32_t verifyPinOf(SkfKeyHandles& handles) {
  uint32_t retry = 0;
  std::u16string pin;
  const uint32_t rv = verifyUserPIN(handles.dev, handles.app, u"", u"", retry, pin);
  // Overwrites the entered PIN characters before the string is freed.
  std::fill(pin.begin(), pin.end(), u'\0');
  return logStep("verify user pin", rv);
}

uint32_t openSkfKeyOfCert(const std::u16string& provName, const Cert& cert, SkfKeyHandles& handles,
                          PriKeyInfo* location) {
  SkfProv* prov = nullptr;
  if (uint32_t rv = skfProvByName(provName, prov)) return rv;
  std::u16string devName;
  PriKeyInfo info;
  if (uint32_t rv = logStep("find key of cert", findPriKeyInfoAndDevNameByCert(cert, *prov, devName, info)))
    return rv;
  if (uint32_t rv = logStep("open skf key", openSkfPriKey(*prov, devName, info, handles))) return rv;
  // Written before the PIN check, so a failed PIN still leaves location filled. Failures in the
  // earlier steps leave it unchanged.
  if (location) *location = info;
  return verifyPinOf(handles);
}

uint32_t SkfKeyRequest::openKey(Cert& cert, BinData& input, SkfKeyHandles& handles) const {
  logField("certStoreName", certStoreName);
  logField("inType", inType);
  logField("outType", outType);
  // The certificate and input are read before any token is opened, so a malformed request fails
  // without touching a device.
  if (uint32_t rv = logStep("cert init", cert.init(b64cert))) return rv;
  if (uint32_t rv = logStep("get Input Data", getInputData(inType, inParam, input))) return rv;
  return openSkfKeyOfCert(certStoreName, cert, handles);
}

}  // namespace sigvale
