#include "core/csp/InstallSignCertHdl.h"

#include "core/csp/CertInstall.h"
#include "core/gateway/AnswerWriters.h"
#include "core/gateway/Log.h"
#include "core/gateway/ResultCodes.h"
#include "core/pki/CertJson.h"
#include "core/services/HandlerSteps.h"

namespace sigvale {

uint32_t InstallSignCertHdl::doInitReq(const JsonDoc& doc) {
  return RequestFields(doc)
      .str(u"certStoreName", storeName_)
      .b64(u"b64SignCertP7", signCertP7_)
      .b64(u"b64SignCert", signCert_)
      .boolean(u"installCertChain", installChain_)
      .boolean(u"saveUserCertToCSP", saveUserCertToCsp_)
      .result();
}

uint32_t InstallSignCertHdl::doGetResp(JsonWriter& writer) {
  log().debug("InstallSignCertHdl getResp");
  logField("certStoreName", storeName_);
  logField("installCertChain", installChain_);
  InstallTarget target;
  target.storeName = storeName_;
  target.saveUserCertToCsp = saveUserCertToCsp_;
  bool hasUserCert = false;
  uint32_t code = rc::kOk;
  if (installChain_) {
    Pkcs7 p7;
    code = logStep("pkcs7 init", p7.init(signCertP7_) == rc::kOk ? rc::kOk : rc::kPkcs7BadDer);
    if (code == rc::kOk) code = logStep("installCertChain", installCertChain(p7, target));
    hasUserCert = code == rc::kInstallUserCertInstalled;
    if (hasUserCert) code = rc::kOk;
  } else {
    Cert cert;
    code = logStep("cert init", cert.init(signCert_) == rc::kOk ? rc::kOk : rc::kGenericFailure);
    if (code == rc::kOk) code = logStep("installSignCert", installSignCert(cert, target));
    hasUserCert = code == rc::kOk;
  }
  if (code != rc::kOk) return finishAnswer(writer, code);
  writeBool(writer, u"hasUserCert", hasUserCert);
  writeUint(writer, u"importResult", target.importResult);
  if (hasUserCert) {
    writeKey(writer, u"certAndKeyInfo");
    writeCertAndKeyInfo(writer, target.installed, true);
  }
  return finishAnswer(writer, rc::kOk);
}

}  // namespace sigvale
