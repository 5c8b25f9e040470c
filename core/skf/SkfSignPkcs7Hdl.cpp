#include "core/skf/SkfSignPkcs7Hdl.h"

#include "core/gateway/DataConvention.h"
#include "core/gateway/Log.h"
#include "core/pki/Pkcs7Builders.h"
#include "core/services/HandlerSteps.h"
#include "core/skf/SkfHdlSteps.h"

namespace sigvale {

uint32_t SkfSignPkcs7Hdl::doInitReq(const JsonDoc& doc) {
  return RequestFields(doc)
      .str(u"certStoreName", certStoreName_)
      .b64(u"b64cert", b64cert_)
      .uint(u"hashAlg", hashAlg_)
      .uint(u"inType", inType_)
      .str(u"inParam", inParam_)
      .uint(u"outType", outType_)
      .str(u"outParam", outParam_)
      .boolean(u"incAttr", incAttr_)
      .boolean(u"IncCtx", incCtx_)
      .boolean(u"IncCert", incCert_)
      .result();
}

uint32_t SkfSignPkcs7Hdl::doGetResp(JsonWriter& writer) {
  logField("certStoreName", certStoreName_);
  logField("hashAlg", hashAlg_);
  logFlag("incAttr", incAttr_);
  logFlag("IncCtx", incCtx_);
  logFlag("IncCert", incCert_);
  Cert cert;
  BinData input;
  Pkcs7 message;
  {
    SkfKeyHandles handles;
    uint32_t rv = logStep("cert init", cert.init(b64cert_));
    if (rv == rc::kOk) rv = logStep("get Input Data", getInputData(inType_, inParam_, input));
    if (rv == rc::kOk) rv = openSkfKeyOfCert(certStoreName_, cert, handles);
    if (rv == rc::kOk) {
      rv = logStep("make signed data", makeSignedData(input, cert, &handles.key, hashAlg_, incCtx_, incAttr_,
                                                      incCert_, false, message));
    }
    handles.close();
    if (rv != rc::kOk) return finishAnswer(writer, rv);
  }
  BinData der;
  if (uint32_t rv = logStep("encode pkcs7", message.getDer(der))) return finishAnswer(writer, rv);
  return finishAnswer(writer, writeOutput(writer, outType_, outParam_, der));
}

}  // namespace sigvale
