/*
 * Produces a bare signature with a key opened on an SKF token and writes it through the requested
 * output. The handles are closed before any answer is written.
 */
#include "core/skf/SkfSignRawHdl.h"

#include "core/gateway/DataConvention.h"
#include "core/gateway/Log.h"

namespace sigvale {

uint32_t SkfSignRawHdl::doInitReq(const JsonDoc& doc) {
  RequestFields fields(doc);
  return req_.read(fields, true).boolean(u"plainIsHash", plainIsHash_).result();
}

uint32_t SkfSignRawHdl::doGetResp(JsonWriter& writer) {
  logField("hashAlg", req_.hashAlg);
  logFlag("plainIsHash", plainIsHash_);
  Cert cert;
  BinData input;
  BinData signature;
  {
    SkfKeyHandles handles;
    uint32_t rv = req_.openKey(cert, input, handles);
    if (rv == rc::kOk) {
      // With plainIsHash set, the input is signed as an already computed digest and hashAlg is not
      // used. Otherwise the key hashes the input with hashAlg first.
      rv = plainIsHash_ ? handles.key.signHash(input, signature) : handles.key.sign(input, req_.hashAlg, signature);
      logStep("sign", rv);
    }
    handles.close();
    if (rv != rc::kOk) return finishAnswer(writer, rv);
  }
  return finishAnswer(writer, writeOutput(writer, req_.outType, req_.outParam, signature));
}

}  // namespace sigvale
