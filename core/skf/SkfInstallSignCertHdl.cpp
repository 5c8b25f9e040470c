/*
 * Stores the user certificate of a PKCS#7 chain on the token. Each certificate of the chain is
 * looked up on the provider's tokens in order. The first one whose key is found there is opened
 * and kept in the record. After the PIN check its DER is imported as the signature certificate.
 * The answer carries hasUserCert, plus the record when a certificate was found; without
 * installCertChain the chain is not read and hasUserCert is false.
 */
#include "core/skf/SkfInstallSignCertHdl.h"

#include "core/gateway/AnswerWriters.h"
#include "core/gateway/Log.h"
#include "core/pki/CertJson.h"
#include "core/pki/Pkcs7.h"
#include "core/services/HandlerSteps.h"
#include "core/skf/SkfHdlSteps.h"

namespace sigvale {

uint32_t SkfInstallSignCertHdl::doInitReq(const JsonDoc& doc) { return req_.read(doc); }

uint32_t SkfInstallSignCertHdl::doGetResp(JsonWriter& writer) {
  logField("certStoreName", req_.certStoreName);
  logFlag("installCertChain", req_.installCertChain);
  logFlag("saveUserCertToCSP", req_.saveUserCertToCSP);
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
    uint32_t rv = skfProvByName(req_.certStoreName, prov);
    if (rv != rc::kOk) return fail(rv);
    if (req_.installCertChain) {
      Pkcs7 chain;
      // The double parentheses mark the assignment inside the condition as intended.
      if ((rv = logStep("pkcs7 init", chain.init(req_.b64SignCertP7)))) return fail(rv);
      const int count = chain.getNumOfCert();
      // The loop stops at the first certificate whose key is found, so only one key is ever opened
      // into handles.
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
      // The PIN is asked for only when a key was opened.
      if ((rv = verifyPinOf(handles))) return fail(rv);
      BinData der;
      if ((rv = record.cert.getDer(der))) return fail(rv);
      if ((rv = logStep("import sign cert", handles.container.importCert(true, der)))) return fail(rv);
    }
    // Closed before the answer is written, so no device stays connected while it is built.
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
