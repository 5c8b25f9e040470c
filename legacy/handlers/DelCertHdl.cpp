/*
 * Handles a certificate deletion request. It reads certStore and certIDArr, looks up the
 * certificate of the first id across those stores, and deletes it from the store where it was
 * found.
 */
#include "legacy/handlers/DelCertHdl.h"

#include "legacy/store/StoreAccess.h"
#include "legacy/util/AnswerWriter.h"
#include "legacy/util/RequestFields.h"

namespace sigvale::legacy {

bool delCertHdl::doInitReq(const std::string& paramsUtf8) {
  RequestFields f;
  return f.parse(paramsUtf8) && f.readStrList("certStore", certStore_) && f.readStrList("certIDArr", certIDArr_);
}

bool delCertHdl::doGetResp(std::string& answerUtf8) {
  AnswerWriter w;
  StoreCertInfo record;
  // An empty id list or an id that was not found answers 0xFF000102; a failed deletion answers
  // 0xFF000103.
  if (certIDArr_.empty() || !findCertById(certStore_, certIDArr_.front(), record)) {
    writeRetErr(w, 0xFF000102, u"error in delete");
  } else if (!deleteCert(record.certStoreName, record, true)) {
    writeRetErr(w, 0xFF000103, u"error in delete");
  } else {
    writeRetOk(w);
  }
  answerUtf8 = w.finish();
  return true;
}

}  // namespace sigvale::legacy
