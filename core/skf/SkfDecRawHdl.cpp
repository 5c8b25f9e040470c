#include "core/skf/SkfDecRawHdl.h"

#include "core/gateway/DataConvention.h"

namespace sigvale {

uint32_t SkfDecRawHdl::doInitReq(const JsonDoc& doc) {
  RequestFields fields(doc);
  return req_.read(fields, false).result();
}

uint32_t SkfDecRawHdl::doGetResp(JsonWriter& writer) {
  Cert cert;
  BinData input;
  BinData plain;
  {
    SkfKeyHandles handles;
    uint32_t rv = req_.openKey(cert, input, handles);
    // Any decryption failure is one answer: the key's reasons stay in the log.
    if (rv == rc::kOk && logStep("decrypt", handles.key.decrypt(input, plain)) != rc::kOk) rv = rc::kGenericFailure;
    handles.close();
    if (rv != rc::kOk) return finishAnswer(writer, rv);
  }
  return finishAnswer(writer, writeOutput(writer, req_.outType, req_.outParam, plain));
}

}  // namespace sigvale
