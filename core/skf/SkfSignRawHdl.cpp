#include "core/skf/SkfSignRawHdl.h"

#include "core/gateway/DataConvention.h"
#include "core/gateway/Log.h"
#include "core/services/HandlerSteps.h"
#include "core/skf/SkfHdlSteps.h"

namespace sigvale {

uint32_t SkfSignRawHdl::doInitReq(const JsonDoc& doc) {
  return RequestFields(doc)
      .str(u"certStoreName", certStoreName_)
      .b64(u"b64cert", b64cert_)
      .uint(u"hashAlg", hashAlg_)
      .uint(u"inType", inType_)
      .str(u"inParam", inParam_)
      .uint(u"outType", outType_)
      .str(u"outParam", outParam_)
      .boolean(u"plainIsHash", plainIsHash_)
      .result();
}

uint32_t SkfSignRawHdl::doGetResp(JsonWriter& writer) {
  logField("certStoreName", certStoreName_);
  logField("hashAlg", hashAlg_);
  logFlag("plainIsHash", plainIsHash_);
  Cert cert;
  BinData input;
  BinData signature;
  {
    SkfKeyHandles handles;
    uint32_t rv = logStep("cert init", cert.init(b64cert_));
    if (rv == rc::kOk) rv = logStep("get Input Data", getInputData(inType_, inParam_, input));
    if (rv == rc::kOk) rv = openSkfKeyOfCert(certStoreName_, cert, handles);
    if (rv == rc::kOk) {
      rv = plainIsHash_ ? handles.key.signHash(input, signature) : handles.key.sign(input, hashAlg_, signature);
      logStep("sign", rv);
    }
    handles.close();
    if (rv != rc::kOk) return finishAnswer(writer, rv);
  }
  return finishAnswer(writer, writeOutput(writer, outType_, outParam_, signature));
}

}  // namespace sigvale
