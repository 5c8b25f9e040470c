/*
 * Answers the server's version as read by readSelfVer, or an error carrying readSelfVer's nonzero
 * code; the request needs only the outType field.
 */
#include "legacy/handlers/VersionInfoHdl.h"

#include "legacy/util/AnswerWriter.h"
#include "legacy/util/RequestFields.h"
#include "legacy/util/SelfVersion.h"

namespace sigvale::legacy {

bool versionInfoHdl::doInitReq(const std::string& paramsUtf8) {
  RequestFields f;
  return f.parse(paramsUtf8) && f.readUint("outType", outType_);
}

bool versionInfoHdl::doGetResp(std::string& answerUtf8) {
  AnswerWriter w;
  std::u16string version;
  // Any nonzero code from readSelfVer passes straight into the error answer.
  if (const uint32_t code = readSelfVer(version); code != 0) {
    writeRetErr(w, code, u"error in readSelfVer");
  } else {
    writeRetOk(w);
    writeStr(w, u"version", version);
  }
  answerUtf8 = w.finish();
  return true;
}

}  // namespace sigvale::legacy
