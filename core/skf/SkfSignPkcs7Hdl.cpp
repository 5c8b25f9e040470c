/*
 * Signs input with a key opened on an SKF token and answers the DER of a PKCS#7 signed-data
 * message. The key handles are closed before encoding, whether signing succeeded or failed.
 */
#include "core/skf/SkfSignPkcs7Hdl.h"

#include "core/gateway/DataConvention.h"
#include "core/gateway/Log.h"
#include "core/pki/Pkcs7Builders.h"

namespace sigvale {

uint32_t SkfSignPkcs7Hdl::doInitReq(const JsonDoc& doc) {
  RequestFields fields(doc);
  // The key request fields are read first, the message flags continue the same chain, and the
  // chain's result is the init answer.
  return flags_.read(req_.read(fields, true)).result();
}

uint32_t SkfSignPkcs7Hdl::doGetResp(JsonWriter& writer) {
  logField("hashAlg", req_.hashAlg);
  flags_.logFields();
  Cert cert;
  BinData input;
  Pkcs7 message;
  {
    SkfKeyHandles handles;
    uint32_t rv = req_.openKey(cert, input, handles);
    if (rv == rc::kOk) {
      rv = logStep("make signed data", makeSignedData(input, cert, &handles.key, req_.hashAlg, flags_.incCtx, flags_.incAttr,
                                                      flags_.incCert, false, message));
    }
    handles.close();
    if (rv != rc::kOk) return finishAnswer(writer, rv);
  }
  BinData der;
  if (uint32_t rv = logStep("encode pkcs7", message.getDer(der))) return finishAnswer(writer, rv);
  return finishAnswer(writer, writeOutput(writer, req_.outType, req_.outParam, der));
}

}  // namespace sigvale
