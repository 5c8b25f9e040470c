/*
 * Handles raw public-key encryption. doInitReq reads the certificate and the input and output
 * descriptors through RequestFields. doGetResp chains certificate loading, input fetch, encryption
 * and output writing, running each step only while the code so far is kOk. finishAnswer turns the
 * final code into the answer envelope.
 */
#include "core/services/EncRawHdl.h"

#include "core/gateway/DataConvention.h"
#include "core/gateway/Log.h"
#include "core/gateway/ResultCodes.h"
#include "core/pki/Cert.h"
#include "core/services/HandlerSteps.h"

namespace sigvale {

uint32_t EncRawHdl::doInitReq(const JsonDoc& doc) {
  return RequestFields(doc)
      .b64(u"b64cert", b64cert_)
      .uint(u"inType", inType_)
      .str(u"inParam", inParam_)
      .uint(u"outType", outType_)
      .str(u"outParam", outParam_)
      .result();
}

uint32_t EncRawHdl::doGetResp(JsonWriter& writer) {
  log().debug("EncRawHdl getResp");
  logField("inType", inType_);
  logField("outType", outType_);
  logField("outParam", outParam_);

  Cert cert;
  BinData plain;
  BinData cipher;
  uint32_t code = logStep("cert init", cert.init(b64cert_));
  if (code == rc::kOk) code = logStep("get Input Data", getInputData(inType_, inParam_, plain));
  if (code == rc::kOk) {
    // getPublicKey may give null, and that case is answered as kEncRawNoPublicKey.
    const std::unique_ptr<IPublicKey> key = cert.getPublicKey();
    code = logStep("encrypt", key ? key->encrypt(plain, cipher) : rc::kEncRawNoPublicKey);
  }
  if (code == rc::kOk) code = writeOutput(writer, outType_, outParam_, cipher);
  // Writes success or the first failing step's code into the answer.
  return finishAnswer(writer, code);
}

}  // namespace sigvale
