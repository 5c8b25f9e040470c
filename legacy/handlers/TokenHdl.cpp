/*
 * Answers the token handshake. Method "gen" gives a challenge for the current local time. "verify"
 * checks param1 as the challenge and param2 as the response at the current time. Any other method
 * answers verdict 255. The answer is always a success that carries the verdict twice and the
 * challenge in retStr1.
 */
#include "legacy/handlers/TokenHdl.h"

#include "legacy/handlers/TokenHandshake.h"
#include "legacy/util/AnswerWriter.h"
#include "legacy/util/RequestFields.h"
#include "legacy/util/TextConv.h"

namespace sigvale::legacy {

namespace {

constexpr uint32_t kVerdictOk = 0;
constexpr uint32_t kVerdictFailed = 1;
constexpr uint32_t kVerdictUnknownMethod = 255;

}  // namespace

bool tokenHdl::doInitReq(const std::string& paramsUtf8) {
  RequestFields f;
  return f.parse(paramsUtf8) && f.readStr("method", method_) && f.readStr("param1", param1_) &&
         f.readStr("param2", param2_) && f.readStr("param3", param3_);
}

bool tokenHdl::doGetResp(std::string& answerUtf8) {
  uint32_t verdict = kVerdictUnknownMethod;
  std::u16string challenge;
  if (method_ == u"gen" || method_ == u"verify") {
    // Without usable settings no challenge is given and nothing verifies.
    HandshakeSecrets secrets;
    // Settings are loaded, or else created by ensureHandshakeSecrets and loaded again; missing
    // settings make both gen and verify answer 1.
    const bool haveSecrets =
        loadHandshakeSecrets(secrets) || (ensureHandshakeSecrets() == 0 && loadHandshakeSecrets(secrets));
    if (method_ == u"gen") {
      verdict = haveSecrets && asciiToUtf16(handshakeChallenge(secrets, handshakeNow()), challenge) ? kVerdictOk
                                                                                                   : kVerdictFailed;
    } else {
      std::string code, response;
      // Both texts are narrowed to GB2312 before the hexadecimal comparison; a conversion failure
      // counts as a failed verify.
      const bool ok = haveSecrets && utf16ToGb2312(param1_, code) && utf16ToGb2312(param2_, response) &&
                      handshakeVerify(secrets, code, response, handshakeNow());
      verdict = ok ? kVerdictOk : kVerdictFailed;
    }
  }
  AnswerWriter w;
  writeRetOk(w);
  writeUint(w, u"retCode", verdict);
  writeUint(w, u"ret", verdict);
  writeStr(w, u"retStr1", challenge);
  writeStr(w, u"retStr2", u"");
  writeStr(w, u"retStr3", u"");
  answerUtf8 = w.finish();
  return true;
}

}  // namespace sigvale::legacy
