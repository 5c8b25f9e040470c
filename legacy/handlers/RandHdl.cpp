#include "legacy/handlers/RandHdl.h"

#include "legacy/pki/RandomBytes.h"
#include "legacy/util/AnswerWriter.h"
#include "legacy/util/Base64.h"
#include "legacy/util/RequestFields.h"
#include "legacy/util/TextConv.h"

namespace sigvale::legacy {

namespace {

// Larger requests are answered as if no buffer could be obtained: a page has no use for more,
// and the answer (Base64, then UTF-16) would be several times as large.
constexpr uint32_t kMaxRandomBytes = 16u << 20;

}  // namespace

bool randHdl::doInitReq(const std::string& paramsUtf8) {
  RequestFields f;
  return f.parse(paramsUtf8) && f.readUint("byteLen", byteLen_);
}

bool randHdl::doGetResp(std::string& answerUtf8) {
  std::u16string result;
  Bytes bytes;
  std::string b64;
  if (byteLen_ <= kMaxRandomBytes && randomBytes(byteLen_, bytes) && b64Encode(bytes.data(), bytes.size(), b64)) {
    asciiToUtf16(b64, result);
  }
  AnswerWriter w;
  writeRetOk(w);
  writeStr(w, u"result", result);
  answerUtf8 = w.finish();
  return true;
}

}  // namespace sigvale::legacy
