/*
 * Lists the certificates and key info of every named store. Each store is opened and listed in
 * request order, the results are concatenated, and the answer writes them as one certArr array,
 * with Base64 encodings only when needB64 was set.
 */
#include "core/csp/ListCertHdl.h"

#include "core/csp/CertStore.h"
#include "core/csp/CspSteps.h"
#include "core/gateway/AnswerWriters.h"
#include "core/gateway/Log.h"
#include "core/gateway/ResultCodes.h"
#include "core/pki/CertJson.h"
#include "core/services/HandlerSteps.h"

namespace sigvale {

uint32_t ListCertHdl::doInitReq(const JsonDoc& doc) {
  return RequestFields(doc).strList(u"certStoreNames", storeNames_).boolean(u"needB64", needB64_).result();
}

uint32_t ListCertHdl::doGetResp(JsonWriter& writer) {
  log().debug("ListCertHdl getResp");
  std::vector<CertAndKeyInfo> all;
  for (const std::u16string& name : storeNames_) {
    CertStore store;
    std::vector<CertAndKeyInfo> part;
    uint32_t code = logStep("certStore init", store.init(name));
    if (code == rc::kOk) code = logStep("listCertAndKeyInfo", store.listCertAndKeyInfo(part));
    // A single failing store ends the request with its code and no partial array; an empty store
    // list gives an empty array.
    if (code != rc::kOk) return finishAnswer(writer, code);
    for (CertAndKeyInfo& rec : part) all.push_back(std::move(rec));
  }
  writeKey(writer, u"certArr");
  writer.StartArray();
  for (const CertAndKeyInfo& rec : all) writeCertAndKeyInfo(writer, rec, needB64_);
  writer.EndArray();
  return finishAnswer(writer, rc::kOk);
}

}  // namespace sigvale
