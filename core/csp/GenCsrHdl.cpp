/*
 * Handles certificate-request generation. It gets a private key either by generating one in a new
 * container named by a fresh UUID (mode 1) or by opening an existing container (mode 2). It then
 * builds and signs the request with that key and writes the key-pair record for the key's public
 * half, so a later install can find the container. The request's JSON is written only when every
 * step succeeded.
 */
#include "core/csp/GenCsrHdl.h"

#include "core/csp/CSPPrivateKey.h"
#include "core/pki/CsrBuilder.h"
#include "core/csp/KeyPairRecord.h"
#include "core/gateway/AnswerWriters.h"
#include "core/gateway/Log.h"
#include "core/gateway/ResultCodes.h"
#include "core/services/HandlerSteps.h"
#include "platform/uuid/Uuid.h"

namespace sigvale {

namespace {
constexpr uint32_t kModeNewKey = 1;
constexpr uint32_t kModeOldKey = 2;
}  // namespace

uint32_t GenCsrHdl::doInitReq(const JsonDoc& doc) { return req_.read(doc); }

uint32_t GenCsrHdl::doGetResp(JsonWriter& writer) {
  log().debug("GenCsrHdl getResp");
  req_.logFields();
  const bool isSignKey = req_.keySpec == kAtSignature;
  CSPPrivateKey key;
  uint32_t code = rc::kOk;
  if (req_.mode == kModeNewKey) {
    // The generated name replaces any container name the request carried, and it is the name the
    // key-pair record then stores.
    req_.containerName = platform::newUuidString();
    code = logStep("genKey", key.genKey(req_.provName, req_.provType, req_.containerName, req_.keyAlg, req_.opation, isSignKey));
  } else if (req_.mode == kModeOldKey) {
    const PriKeyInfo where{req_.provName, req_.provType, kKeyHolderCsp, u"", req_.containerName, isSignKey};
    code = logStep("openWithAlg", key.openWithAlg(where, req_.keyAlg));
  } else {
    // Any mode other than 1 or 2 fails here, and every later step is skipped because code is no
    // longer kOk.
    code = rc::kGenCsrBadMode;
  }
  Csr csr;
  if (code == rc::kOk) code = logStep("genCsr", genCsr(req_.subject, &key, req_.hashAlg, csr));
  if (code == rc::kOk) {
    const std::unique_ptr<IPublicKey> pub = key.getPublicKey();
    // A key that yields no public key fails with kGenCsrNoPublicKey, and no record is written.
    code = pub ? logStep("saveRegStub", saveRegStub(*pub, req_.provName, req_.provType, req_.containerName, isSignKey ? kAtSignature : kAtKeyExchange))
               : rc::kGenCsrNoPublicKey;
  }
  if (code != rc::kOk) return finishAnswer(writer, code);
  writeKey(writer, u"csrInfo");
  writeCsrInfo(writer, csr);
  return finishAnswer(writer, rc::kOk);
}

}  // namespace sigvale
