/*
 * Installs a signature certificate, either from a PKCS#7 chain or on its own, into the named store
 * through the install helpers, which fill the target with the import result and the installed
 * certificate's key info. The answer reports whether a user certificate was installed, the import
 * result, and that certificate's key info when there is one.
 */
#include "core/csp/InstallSignCertHdl.h"

#include "core/csp/CertInstall.h"
#include "core/gateway/AnswerWriters.h"
#include "core/gateway/Log.h"
#include "core/gateway/ResultCodes.h"
#include "core/pki/CertJson.h"
#include "core/services/HandlerSteps.h"

namespace sigvale {

uint32_t InstallSignCertHdl::doInitReq(const JsonDoc& doc) { return req_.read(doc); }

uint32_t InstallSignCertHdl::doGetResp(JsonWriter& writer) {
  log().debug("InstallSignCertHdl getResp");
  logField("certStoreName", req_.certStoreName);
  logField("installCertChain", req_.installCertChain);
  InstallTarget target;
  target.storeName = req_.certStoreName;
  target.saveUserCertToCsp = req_.saveUserCertToCSP;
  bool hasUserCert = false;
  uint32_t code = rc::kOk;
  if (req_.installCertChain) {
    Pkcs7 p7;
    code = logStep("pkcs7 init", p7.init(req_.b64SignCertP7) == rc::kOk ? rc::kOk : rc::kPkcs7BadDer);
    if (code == rc::kOk) code = logStep("installCertChain", installCertChain(p7, target));
    // In chain mode the helper signals an installed user certificate with
    // kInstallUserCertInstalled, which is turned into success; a plain kOk means no user
    // certificate was installed, so hasUserCert stays false.
    hasUserCert = code == rc::kInstallUserCertInstalled;
    if (hasUserCert) code = rc::kOk;
  } else {
    Cert cert;
    code = logStep("cert init", cert.init(req_.b64SignCert) == rc::kOk ? rc::kOk : rc::kGenericFailure);
    if (code == rc::kOk) code = logStep("installSignCert", installSignCert(cert, target));
    // A single certificate counts as a user certificate whenever its install succeeds.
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
