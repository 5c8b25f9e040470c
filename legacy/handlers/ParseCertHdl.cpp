/*
 * Loads the DER certificate and answers its description. A certificate found in one of the listed
 * stores comes with its store record; any other comes with a record built from the certificate
 * alone.
 */
#include "legacy/handlers/ParseCertHdl.h"

#include "legacy/pki/CertInfoWriter.h"
#include "legacy/store/StoreAccess.h"
#include "legacy/util/AnswerWriter.h"
#include "legacy/util/RequestFields.h"

namespace sigvale::legacy {

bool parseCertHdl::doInitReq(const std::string& paramsUtf8) {
  RequestFields f;
  return f.parse(paramsUtf8) && f.readStrList("certStoreNameArr", certStoreNameArr_) && f.readB64("b64Cert", cert_);
}

bool parseCertHdl::doGetResp(std::string& answerUtf8) {
  AnswerWriter w;
  Cert cert;
  if (!cert.init(Bytes(cert_.data(), cert_.data() + cert_.size()))) {
    writeRetErr(w, 0xFF000001, u"error in parse cert");
  } else {
    StoreCertInfo record;
    // Not finding it is not an error.
    if (!findCert(certStoreNameArr_, cert, record)) record = recordOf(cert);
    w.key(u"certInfo");
    // false: the description carries no Base64.
    writeCertInfo(w, record, false);
    writeRetOk(w);
  }
  answerUtf8 = w.finish();
  return true;
}

}  // namespace sigvale::legacy
