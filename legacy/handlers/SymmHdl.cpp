/*
 * Runs a symmetric cipher over a payload. doInitReq reads the eight required fields. doGetResp
 * decodes key and IV from Base64, reads the input through parseIn, ciphers it with symmCipher and
 * writes the output through parseOut. Only carrier failures become error answers.
 */
#include "legacy/handlers/SymmHdl.h"

#include "legacy/pki/LegacySymm.h"
#include "legacy/util/AnswerWriter.h"
#include "legacy/util/Base64.h"
#include "legacy/util/DataCarrier.h"
#include "legacy/util/RequestFields.h"
#include "legacy/util/TextConv.h"

namespace sigvale::legacy {

namespace {

// A Base64 text received as UTF-16; a text that does not convert gives no bytes.
Bytes decodeB64Field(const std::u16string& text) {
  std::string narrow;
  // The text is narrowed to GB2312 before Base64 decoding; a failed conversion gives an empty key
  // or IV, which is still passed to symmCipher.
  if (!utf16ToGb2312(text, narrow)) return {};
  const BinData bin = b64Decode(narrow);
  return Bytes(bin.data(), bin.data() + bin.size());
}

}  // namespace

bool symmHdl::doInitReq(const std::string& paramsUtf8) {
  RequestFields f;
  return f.parse(paramsUtf8) && f.readBool("isEnc", isEnc_) && f.readStr("b64Key", b64Key_) &&
         f.readStr("b64IV", b64IV_) && f.readUint("symmAlg", symmAlg_) && f.readUint("inType", inType_) &&
         f.readStr("inParam", inParam_) && f.readUint("outType", outType_) && f.readStr("outParam", outParam_);
}

bool symmHdl::doGetResp(std::string& answerUtf8) {
  AnswerWriter w;
  const Bytes key = decodeB64Field(b64Key_);
  const Bytes iv = decodeB64Field(b64IV_);
  BinData input;
  if (const uint32_t c = parseIn(inType_, inParam_, input); c != 0) {
    writeRetErr(w, c, u"error in / parse in");
    answerUtf8 = w.finish();
    return true;
  }
  // A cipher failure is not reported: the output is then empty.
  Bytes out;
  symmCipher(key, iv, Bytes(input.data(), input.data() + input.size()), symmAlg_, isEnc_, out);
  const BinData outData(out.data(), out.size());
  if (const uint32_t c = parseOut(outType_, outParam_, outData); c != 0) {
    writeRetErr(w, c, u"error in enc / parse out");
    answerUtf8 = w.finish();
    return true;
  }
  writeRetOk(w);
  // Only a text carrier (low 16 bits of outType equal to kCarrierText) puts outParam_, as parseOut
  // left it, into the result member.
  if ((outType_ & 0xFFFF) == kCarrierText) writeStr(w, u"result", outParam_);
  answerUtf8 = w.finish();
  return true;
}

}  // namespace sigvale::legacy
