// The key-free utilities of the token edition: random bytes and the file cipher.
#include "core/gateway/AnswerWriters.h"
#include "core/gateway/Base64.h"
#include "core/gateway/DataReader.h"
#include "core/gateway/DataWriter.h"
#include "core/gateway/Log.h"
#include "core/gateway/ResultCodes.h"
#include "core/pki/SymmUtil.h"
#include "core/services/HandlerSteps.h"
#include "core/services/Random.h"
#include "core/token/TokenHandlers.h"
#include "core/token/TokenSteps.h"
#include "platform/text/Utf.h"

namespace sigvale {

namespace {

// More than this is not drawn: the answer would be a third larger again as Base64.
constexpr uint32_t kMaxRandomBytes = 16u * 1024 * 1024;

// The cipher's code in "result". Unlike the cipher alone, a destination that could not be
// opened or flushed is reported: output that went nowhere is not a success.
uint32_t runFileCipher(JsonWriter& writer, const FileCipherRequest& req, bool encrypt) {
  logField("plainpath", req.plainPath);
  logField("encpath", req.encPath);
  logField("symmalg", req.alg);
  log().debug("key length = {}, iv length = {}", req.key.len(), req.iv.len());
  FileDataReader source;
  FileDataWriter sink;
  logStep("open src file", source.open(encrypt ? req.plainPath : req.encPath));
  const uint32_t opened = logStep("open dst file", sink.open(encrypt ? req.encPath : req.plainPath));
  uint32_t code = encrypt ? SymmUtil::encryptStream(req.key, req.iv, &source, &sink, req.alg)
                          : SymmUtil::decryptStream(req.key, req.iv, &source, &sink, req.alg);
  logStep(encrypt ? "encrypt stream" : "decrypt stream", code);
  const uint32_t closed = sink.close();
  source.close();
  if (code == rc::kOk && opened != rc::kOk) code = opened;
  if (code == rc::kOk && closed != rc::kOk) code = closed;
  writeUint(writer, u"result", code);
  return writeRet(writer, rc::kOk);
}

}  // namespace

uint32_t RandomHdl::doInitReq(const JsonDoc& doc) { return RequestFields(doc).uint(u"bytelen", byteLen_).result(); }

uint32_t RandomHdl::doGetResp(JsonWriter& writer) {
  log().debug("RandomHdl getResp");
  logField("bytelen", byteLen_);
  BinData bytes;
  if (byteLen_ > 0 && byteLen_ <= kMaxRandomBytes && bytes.resize(byteLen_) && !genRandom(bytes)) bytes.clear();
  writeStr(writer, u"result", text::toU16(b64Encode(bytes)));
  return writeRet(writer, rc::kOk);
}

uint32_t EncryptFileHdl::doGetResp(JsonWriter& writer) {
  log().debug("EncryptFileHdl getResp");
  return runFileCipher(writer, req_, true);
}

uint32_t DecryptFileHdl::doGetResp(JsonWriter& writer) {
  log().debug("DecryptFileHdl getResp");
  return runFileCipher(writer, req_, false);
}

}  // namespace sigvale
