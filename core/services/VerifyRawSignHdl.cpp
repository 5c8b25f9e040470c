/*
 * Verifies a raw signature over content with a certificate's public key. The certificate, the
 * content and the signature are gathered in turn, each only while the code is kOk, and the first
 * failure becomes the answer's error. The check itself is data in "verifyResult" and "verifyRet".
 */
#include "core/services/VerifyRawSignHdl.h"

#include "core/gateway/AnswerWriters.h"
#include "core/gateway/DataConvention.h"
#include "core/gateway/Log.h"
#include "core/gateway/ResultCodes.h"
#include "core/pki/Cert.h"
#include "core/services/HandlerSteps.h"

namespace sigvale {

uint32_t VerifyRawSignHdl::doInitReq(const JsonDoc& doc) {
  return RequestFields(doc)
      .b64(u"b64cert", b64cert_)
      .uint(u"hashAlg", hashAlg_)
      .uint(u"plainInType", plainInType_)
      .str(u"plainInParam", plainInParam_)
      .uint(u"signInType", signInType_)
      .str(u"signInParam", signInParam_)
      .boolean(u"plainIsHash", plainIsHash_)
      .result();
}

uint32_t VerifyRawSignHdl::doGetResp(JsonWriter& writer) {
  log().debug("VerifyRawSignHdl getResp");
  logField("hashAlg", hashAlg_);
  logField("plainInType", plainInType_);
  logField("signInType", signInType_);
  logField("plainIsHash", plainIsHash_);

  Cert cert;
  BinData plain;
  BinData signature;
  std::unique_ptr<IPublicKey> key;
  uint32_t code = logStep("cert init", cert.init(b64cert_));
  if (code == rc::kOk) code = logStep("get Input Data", getInputData(plainInType_, plainInParam_, plain));
  // Both input reads log under the same step name, so only their order in the log tells the
  // content read from the signature read.
  if (code == rc::kOk) code = logStep("get Input Data", getInputData(signInType_, signInParam_, signature));
  if (code == rc::kOk) {
    key = cert.getPublicKey();
    code = logStep("get public key", key ? rc::kOk : rc::kVerifyRawNoPublicKey);
  }
  if (code != rc::kOk) return finishAnswer(writer, code);
  // key is non-null here, because a null key set kVerifyRawNoPublicKey above. With plainIsHash the
  // content is passed as a digest without hashAlg. Otherwise hashAlg goes to verify along with the
  // content.
  const uint32_t result = plainIsHash_ ? key->verifyHash(plain, signature) : key->verify(plain, hashAlg_, signature);
  logStep("verify", result);
  writeBool(writer, u"verifyResult", result == rc::kOk);
  writeUint(writer, u"verifyRet", result);
  return finishAnswer(writer, rc::kOk);
}

}  // namespace sigvale
