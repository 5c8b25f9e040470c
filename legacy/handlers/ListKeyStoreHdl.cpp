/*
 * Answers each provider's name and type in "keyStoreArr", or 0xFF000001 when the provider list
 * cannot be read.
 */
#include "legacy/handlers/ListKeyStoreHdl.h"

#include "legacy/store/StoreAccess.h"
#include "legacy/util/AnswerWriter.h"
#include "legacy/util/RequestFields.h"

namespace sigvale::legacy {

bool listKeyStoreHdl::doInitReq(const std::string& paramsUtf8) {
  RequestFields f;
  return f.parse(paramsUtf8) && f.readUint("mode", mode_);
}

bool listKeyStoreHdl::doGetResp(std::string& answerUtf8) {
  AnswerWriter w;
  std::vector<CspDevInfo> providers;
  if (!listProviders(providers)) {
    writeRetErr(w, 0xFF000001, u"error in listKeyStore");
  } else {
    w.key(u"keyStoreArr").startArray();
    for (const CspDevInfo& p : providers) {
      w.startObject();
      writeStr(w, u"name", p.name);
      writeUint(w, u"type", p.type);
      w.endObject();
    }
    w.endArray();
    // Written after the array, so the answer's members come in that order.
    writeRetOk(w);
  }
  answerUtf8 = w.finish();
  return true;
}

}  // namespace sigvale::legacy
