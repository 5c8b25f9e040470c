/*
 * Builds a certificate request around a token key. The mode chooses between opening the key of an
 * existing named container and generating a new key pair in a fresh container on an unused device
 * of the provider. Both paths fill one SkfKeyHandles and verify the user PIN before genCsr signs
 * with the bound key. The handles are closed before the answer is written, and on success the
 * request info goes under "csrInfo".
 */
#include "core/skf/SkfGenCsrHdl.h"

#include "core/gateway/AnswerWriters.h"
#include "core/gateway/Log.h"
#include "core/pki/AlgorithmCodes.h"
#include "core/pki/CsrBuilder.h"
#include "core/services/HandlerSteps.h"
#include "core/skf/SkfHdlSteps.h"
#include "platform/uuid/Uuid.h"

namespace sigvale {

namespace {

// Modes 1 and 2 both generate a new key and mode 4 reuses one. Any other value is refused before a
// token is touched.
constexpr uint32_t kModeNewKey = 1;
constexpr uint32_t kModeNewKeyToo = 2;
constexpr uint32_t kModeOldKey = 4;

// RSA sizes by key type; other types ask for a size the generation refuses.
uint32_t rsaBits(uint32_t keyAlg) {
  if (keyAlg == alg::kKeyRsa1024) return 1024;
  if (keyAlg == alg::kKeyRsa2048) return 2048;
  return 256;
}

// Picks the first device that devIsEmpty reports as empty, then connects it, opens its first
// application, verifies the PIN, creates a container and generates the key pair in it. A
// devIsEmpty failure ends the search with that code instead of skipping the device.
uint32_t doGenNewKey(const SkfProv& prov, uint32_t keyAlg, SkfKeyHandles& h) {
  std::vector<std::u16string> devices;
  prov.listDev(devices);
  if (devices.empty()) return rc::kSkfGenCsrNoDevice;
  const std::u16string* target = nullptr;
  for (const std::u16string& name : devices) {
    bool empty = false;
    if (uint32_t rv = devIsEmpty(prov, name, empty)) return rv;
    if (empty) {
      target = &name;
      break;
    }
  }
  if (!target) return rc::kSkfGenCsrNoFreeDevice;
  if (uint32_t rv = prov.connectDev(*target, h.dev)) return rv;
  // The new container goes into the device's first application.
  std::vector<std::u16string> apps;
  h.dev.listApps(apps);
  // With no application listed, the empty name finds no match and openApp returns kSkfAppNotFound.
  if (uint32_t rv = h.dev.openApp(apps.empty() ? std::u16string() : apps.front(), h.app)) return rv;
  if (uint32_t rv = verifyPinOf(h)) return rv;
  const std::u16string containerName = platform::newUuidString();
  if (uint32_t rv = logStep("create container", h.app.createContainer(containerName, h.container))) return rv;
  BinData publicBlob;
  const uint32_t rv = keyAlg == alg::kKeySm2 ? h.container.genSm2KeyPair(publicBlob)
                                             : h.container.genRsaKeyPair(rsaBits(keyAlg), publicBlob);
  if (logStep("generate key pair", rv) != rc::kOk) return rv;
  // The key is bound to h.container, so it is usable only while that container in the same handles
  // stays open.
  return h.key.bind(&h.container);
}

uint32_t doOpenOldKey(const SkfProv& prov, const std::u16string& containerName, SkfKeyHandles& h) {
  if (uint32_t rv = logStep("open key by container", openSkfPriKeyByContainer(prov, containerName, h))) return rv;
  return verifyPinOf(h);
}

}  // namespace

uint32_t SkfGenCsrHdl::doInitReq(const JsonDoc& doc) { return req_.read(doc); }

uint32_t SkfGenCsrHdl::doGetResp(JsonWriter& writer) {
  req_.logFields();
  if (req_.mode != kModeNewKey && req_.mode != kModeNewKeyToo && req_.mode != kModeOldKey)
    return finishAnswer(writer, rc::kSkfGenCsrBadMode);
  Csr csr;
  {
    SkfKeyHandles handles;
    SkfProv* prov = nullptr;
    uint32_t rv = skfProvByName(req_.provName, prov);
    if (rv == rc::kOk) {
      rv = req_.mode == kModeOldKey ? doOpenOldKey(*prov, req_.containerName, handles)
                                : doGenNewKey(*prov, req_.keyAlg, handles);
    }
    if (rv == rc::kOk) rv = logStep("gen csr", genCsr(req_.subject, &handles.key, req_.hashAlg, csr));
    // Closed on both outcomes before answering; csr keeps whatever genCsr produced.
    handles.close();
    if (rv != rc::kOk) return finishAnswer(writer, rv);
  }
  writeKey(writer, u"csrInfo");
  writeCsrInfo(writer, csr);
  return finishAnswer(writer, rc::kOk);
}

}  // namespace sigvale
