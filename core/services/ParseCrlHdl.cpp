/*
 * Decodes "b64Crl" when the request is read, then parses it when answering and writes "crlInfo",
 * or the parse code as the answer's error.
 */
#include "core/services/ParseCrlHdl.h"

#include "core/gateway/RequestReaders.h"
#include "core/pki/Crl.h"
#include "core/services/HdlSteps.h"

namespace sigvale {

uint32_t ParseCrlHdl::doInitReq(const JsonDoc& doc) {
  if (!readB64(doc, u"b64Crl", crl_)) return badField("b64Crl");
  return rc::kOk;
}

uint32_t ParseCrlHdl::doGetResp(JsonWriter& writer) {
  log().debug("ParseCrlHdl getResp");
  logField("b64Crl bytes", crl_.len());
  Crl crl;
  // A nonzero init code ends the answer here, before any "crlInfo" key is written.
  if (uint32_t r = stepDone("crl init", crl.init(crl_))) return answerError(writer, r);
  writeKey(writer, u"crlInfo");
  writeCrlInfo(writer, crl, true, true);
  writeSuccess(writer);
  return rc::kOk;
}

}  // namespace sigvale
