/*
 * Answers with every certificate that listCert finds for the named provider, as the array
 * "certArr", and passes needB64 through to each entry's writer. An unknown provider or a failed
 * listing ends the request with that code and writes no array.
 */
#include "core/skf/SkfListCertHdl.h"

#include "core/gateway/AnswerWriters.h"
#include "core/gateway/Log.h"
#include "core/pki/CertJson.h"
#include "core/services/HandlerSteps.h"
#include "core/skf/SkfHdlSteps.h"

namespace sigvale {

uint32_t SkfListCertHdl::doInitReq(const JsonDoc& doc) {
  return RequestFields(doc).str(u"certStoreName", certStoreName_).boolean(u"needB64", needB64_).result();
}

uint32_t SkfListCertHdl::doGetResp(JsonWriter& writer) {
  logField("certStoreName", certStoreName_);
  logFlag("needB64", needB64_);
  SkfProv* prov = nullptr;
  if (uint32_t rv = skfProvByName(certStoreName_, prov)) return finishAnswer(writer, rv);
  std::vector<CertAndKeyInfo> records;
  if (uint32_t rv = logStep("list skf certs", listCert(*prov, records))) return finishAnswer(writer, rv);
  writeKey(writer, u"certArr");
  writer.StartArray();
  for (const CertAndKeyInfo& r : records) writeCertAndKeyInfo(writer, r, needB64_);
  writer.EndArray();
  return finishAnswer(writer, rc::kOk);
}

}  // namespace sigvale
