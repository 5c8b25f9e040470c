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

uint32_t GenCsrHdl::doInitReq(const JsonDoc& doc) {
  return RequestFields(doc)
      .uint(u"mode", mode_)
      .str(u"subject", subject_)
      .str(u"provName", provName_)
      .uint(u"provType", provType_)
      .str(u"containerName", containerName_)
      .uint(u"keySpec", keySpec_)
      .uint(u"keyAlg", keyAlg_)
      .uint(u"hashAlg", hashAlg_)
      .uint(u"opation", genFlags_)
      .result();
}

uint32_t GenCsrHdl::doGetResp(JsonWriter& writer) {
  log().debug("GenCsrHdl getResp");
  logField("mode", mode_);
  logField("provName", provName_);
  logField("keyAlg", keyAlg_);
  logField("hashAlg", hashAlg_);
  const bool isSignKey = keySpec_ == kAtSignature;
  CSPPrivateKey key;
  uint32_t code = rc::kOk;
  if (mode_ == kModeNewKey) {
    containerName_ = platform::newUuidString();
    code = logStep("genKey", key.genKey(provName_, provType_, containerName_, keyAlg_, genFlags_, isSignKey));
  } else if (mode_ == kModeOldKey) {
    const PriKeyInfo where{provName_, provType_, kKeyHolderCsp, u"", containerName_, isSignKey};
    code = logStep("openWithAlg", key.openWithAlg(where, keyAlg_));
  } else {
    code = rc::kGenCsrBadMode;
  }
  Csr csr;
  if (code == rc::kOk) code = logStep("genCsr", genCsr(subject_, &key, hashAlg_, csr));
  if (code == rc::kOk) {
    const std::unique_ptr<IPublicKey> pub = key.getPublicKey();
    code = pub ? logStep("saveRegStub", saveRegStub(*pub, provName_, provType_, containerName_, isSignKey ? kAtSignature : kAtKeyExchange))
               : rc::kGenCsrNoPublicKey;
  }
  if (code != rc::kOk) return finishAnswer(writer, code);
  writeKey(writer, u"csrInfo");
  writeCsrInfo(writer, csr);
  return finishAnswer(writer, rc::kOk);
}

}  // namespace sigvale
