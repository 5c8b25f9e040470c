/*
 * Decodes one certificate and looks for its key through the named providers in request order. The
 * first provider that finds it fills the record's key location and ends the search. The record is
 * answered with or without a key. A bad certificate answers generic failure, and an unknown
 * provider name ends the request with its code.
 */
#include "core/skf/SkfParseCertHdl.h"

#include "core/gateway/AnswerWriters.h"
#include "core/gateway/Log.h"
#include "core/gateway/RequestReaders.h"
#include "core/pki/CertJson.h"
#include "core/services/HandlerSteps.h"
#include "core/skf/SkfHdlSteps.h"

namespace sigvale {

uint32_t SkfParseCertHdl::doInitReq(const JsonDoc& doc) {
  return RequestFields(doc).strList(u"certStoreNames", certStoreNames_).b64(u"b64Cert", b64Cert_).result();
}

uint32_t SkfParseCertHdl::doGetResp(JsonWriter& writer) {
  CertAndKeyInfo record;
  if (logStep("cert init", record.cert.init(b64Cert_)) != rc::kOk) return finishAnswer(writer, rc::kGenericFailure);
  for (const std::u16string& name : certStoreNames_) {
    logField("certStoreName", name);
    SkfProv* prov = nullptr;
    // Names after the provider that found the key are never looked up, so an unknown name there
    // goes unnoticed.
    if (uint32_t rv = skfProvByName(name, prov)) return finishAnswer(writer, rv);
    std::u16string devName;
    PriKeyInfo found;
    // A provider without the key (or without devices) is passed over silently.
    if (logStep("find key of cert", findPriKeyInfoAndDevNameByCert(record.cert, *prov, devName, found)) == rc::kOk) {
      record.hasKey = true;
      record.priKeyInfo = found;
      break;
    }
  }
  writeKey(writer, u"certAndKeyInfo");
  writeCertAndKeyInfo(writer, record, true);
  return finishAnswer(writer, rc::kOk);
}

}  // namespace sigvale
