#include "core/skf/SkfInstallSignCertHdl.h"

#include "core/gateway/AnswerWriters.h"
#include "core/gateway/Log.h"
#include "core/pki/CertJson.h"
#include "core/pki/Pkcs7.h"
#include "core/services/HandlerSteps.h"
#include "core/skf/SkfHdlSteps.h"

namespace sigvale {

uint32_t SkfInstallSignCertHdl::doInitReq(const JsonDoc& doc) {
  return RequestFields(doc)
      .str(u"certStoreName", certStoreName_)
      .b64(u"b64SignCertP7", b64SignCertP7_)
      .b64(u"b64SignCert", b64SignCert_)
      .boolean(u"installCertChain", installCertChain_)
      .boolean(u"saveUserCertToCSP", saveUserCertToCsp_)
      .result();
}

uint32_t SkfInstallSignCertHdl::doGetResp(JsonWriter& writer) {
  logField("certStoreName", certStoreName_);
  logFlag("installCertChain", installCertChain_);
  logFlag("saveUserCertToCSP", saveUserCertToCsp_);
  CertAndKeyInfo record;
  bool hasUserCert = false;
  {
    SkfKeyHandles handles;
    // Failures are answered after the token is closed.
    auto fail = [&](uint32_t rv) {
      handles.close();
      return finishAnswer(writer, rv);
    };
    SkfProv* prov = nullptr;
    uint32_t rv = skfProvByName(certStoreName_, prov);
    if (rv != rc::kOk) return fail(rv);
    if (installCertChain_) {
      Pkcs7 chain;
      if ((rv = logStep("pkcs7 init", chain.init(b64SignCertP7_)))) return fail(rv);
      const int count = chain.getNumOfCert();
      for (int i = 0; i < count && !hasUserCert; ++i) {
        Cert cert;
        if ((rv = chain.getCert(i, cert))) return fail(rv);
        std::u16string devName;
        PriKeyInfo info;
        // A certificate whose key is on no token is an authority certificate of the chain.
        if (findPriKeyInfoAndDevNameByCert(cert, *prov, devName, info) != rc::kOk) continue;
        if ((rv = logStep("open skf key", openSkfPriKey(*prov, devName, info, handles))))
          return fail(rv);
        record.cert = std::move(cert);
        record.hasKey = true;
        record.priKeyInfo = info;
        hasUserCert = true;
      }
    }
    if (hasUserCert) {
      if ((rv = verifyPinOf(handles))) return fail(rv);
      BinData der;
      if ((rv = record.cert.getDer(der))) return fail(rv);
      if ((rv = logStep("import sign cert", handles.container.importCert(true, der)))) return fail(rv);
    }
    handles.close();
  }
  writeBool(writer, u"hasUserCert", hasUserCert);
  if (hasUserCert) {
    writeKey(writer, u"certAndKeyInfo");
    writeCertAndKeyInfo(writer, record, true);
  }
  return finishAnswer(writer, rc::kOk);
}

}  // namespace sigvale
