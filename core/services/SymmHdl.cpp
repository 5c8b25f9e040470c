/*
 * Streams a source file through SymmUtil into a destination file, encrypting or decrypting with
 * the caller's key, IV and algorithm. Each step runs only while the code is still kOk. Both files
 * are closed on every path before finishAnswer turns the code into the answer.
 */
#include "core/services/SymmHdl.h"

#include "core/gateway/DataReader.h"
#include "core/gateway/DataWriter.h"
#include "core/gateway/Log.h"
#include "core/gateway/ResultCodes.h"
#include "core/pki/SymmUtil.h"
#include "core/services/HandlerSteps.h"

namespace sigvale {

uint32_t SymmHdl::doInitReq(const JsonDoc& doc) {
  return RequestFields(doc)
      .str(u"srcPath", srcPath_)
      .str(u"dstPath", dstPath_)
      .b64(u"key", key_)
      .b64(u"iv", iv_)
      .uint(u"alg", alg_)
      .boolean(u"isEnc", isEnc_)
      .result();
}

uint32_t SymmHdl::doGetResp(JsonWriter& writer) {
  log().debug("SymmHdl getResp");
  logField("srcPath", srcPath_);
  logField("dstPath", dstPath_);
  logField("alg", alg_);
  logField("isEnc", isEnc_);
  // The key is never logged; its length is enough to diagnose a short key.
  log().debug("key length = {}, iv length = {}", key_.len(), iv_.len());

  FileDataReader source;
  FileDataWriter sink;
  uint32_t code = logStep("open src file", source.open(srcPath_));
  // The destination is opened only after the source has opened, so a missing source leaves the
  // destination untouched.
  if (code == rc::kOk) code = logStep("open dst file", sink.open(dstPath_));
  if (code == rc::kOk) {
    code = isEnc_ ? SymmUtil::encryptStream(key_, iv_, &source, &sink, alg_)
                  : SymmUtil::decryptStream(key_, iv_, &source, &sink, alg_);
    logStep(isEnc_ ? "encrypt stream" : "decrypt stream", code);
  }
  source.close();
  const uint32_t closed = sink.close();
  // The first failure wins: a close error replaces only kOk, so an earlier open failure is not
  // hidden by the close of an unopened writer.
  if (code == rc::kOk && closed != rc::kOk) code = closed;  // a flush that failed loses output
  return finishAnswer(writer, code);
}

}  // namespace sigvale
