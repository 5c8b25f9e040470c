// Certificates of a token: export of the signature or encryption certificate, and one piece of
// information of the signature certificate. No key is opened and no PIN is asked for.
#include "core/gateway/AnswerWriters.h"
#include "core/gateway/Log.h"
#include "core/gateway/ResultCodes.h"
#include "core/services/HandlerSteps.h"
#include "core/token/CertInfoText.h"
#include "core/token/TokenHandlers.h"
#include "core/token/TokenSteps.h"

namespace sigvale {

namespace {

uint32_t exportCert(JsonWriter& writer, const std::u16string& certid, bool signCert) {
  SkfProv* prov = nullptr;
  TokenCert found;
  std::u16string b64;
  if (lookupTokenCert(certid, signCert, prov, found) || found.cert().getB64(b64)) return writeRet(writer, kTokenFail);
  writeStr(writer, u"b64cert", b64);
  return writeRet(writer, rc::kOk);
}

}  // namespace

uint32_t ExportSignCertHdl::doGetResp(JsonWriter& writer) {
  log().debug("ExportSignCertHdl getResp");
  return exportCert(writer, req_.certid, true);
}

uint32_t ExportEncCertHdl::doGetResp(JsonWriter& writer) {
  log().debug("ExportEncCertHdl getResp");
  return exportCert(writer, req_.certid, false);
}

uint32_t GetCertInfoHdl::doInitReq(const JsonDoc& doc) {
  return RequestFields(doc).str(u"certid", req_.certid).uint(u"type", type_).result();
}

uint32_t GetCertInfoHdl::doGetResp(JsonWriter& writer) {
  log().debug("GetCertInfoHdl getResp");
  logField("type", type_);
  SkfProv* prov = nullptr;
  TokenCert found;
  if (lookupTokenCert(req_.certid, true, prov, found)) return writeRet(writer, kTokenFail);
  writeStr(writer, u"result", certInfoText(found.cert(), type_));
  return writeRet(writer, rc::kOk);
}

}  // namespace sigvale
