/*
 * Lists one store and writes each record, with Base64 only when "needB64" asks for it.
 */
#include "legacy/handlers/ListCertHdl.h"

#include "legacy/pki/CertInfoWriter.h"
#include "legacy/store/StoreAccess.h"
#include "legacy/util/AnswerWriter.h"
#include "legacy/util/RequestFields.h"

namespace sigvale::legacy {

bool listCertHdl::doInitReq(const std::string& paramsUtf8) {
  RequestFields f;
  return f.parse(paramsUtf8) && f.readStr("certStoreName", certStoreName_) && f.readBool("needB64", needB64_);
}

bool listCertHdl::doGetResp(std::string& answerUtf8) {
  std::vector<StoreCertInfo> records;
  // Its result is not checked: the answer is always Success, with whatever records the list holds.
  listStoreCerts(certStoreName_, records);
  AnswerWriter w;
  writeRetOk(w);
  w.key(u"certArr").startArray();
  for (const StoreCertInfo& r : records) writeCertInfo(w, r, needB64_);
  w.endArray();
  answerUtf8 = w.finish();
  return true;
}

}  // namespace sigvale::legacy
