/*
 * Hands the data to parseOut and answers its code, or answers Success with "result" when the
 * member rule allows it.
 */
#include "legacy/handlers/PayloadResult.h"

#include "legacy/handlers/PayloadBytes.h"
#include "legacy/util/DataCarrier.h"

namespace sigvale::legacy {

void deliverResult(AnswerWriter& w, uint32_t outType, std::u16string& outParam, const Bytes& data,
                   std::u16string_view parseOutMessage, ResultMember member) {
  if (const uint32_t code = parseOut(outType, outParam, toBinData(data)); code != 0) {
    writeRetErr(w, code, parseOutMessage);
    return;
  }
  writeRetOk(w);
  // Only the low 16 bits of outType select text, so its high bits are ignored. outParam is read
  // after parseOut, which takes it by reference and may have changed it.
  if (member == ResultMember::Always || (outType & 0xFFFF) == kCarrierText) writeStr(w, u"result", outParam);
}

}  // namespace sigvale::legacy
