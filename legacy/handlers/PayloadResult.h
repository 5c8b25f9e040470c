#pragma once
// The last step of the payload routes: the result goes to "outType"/"outParam" and the answer
// says so, or carries the data step's code.
#include <cstdint>
#include <string>
#include <string_view>

#include "legacy/pki/LegacyAlg.h"
#include "legacy/util/AnswerWriter.h"

namespace sigvale::legacy {

enum class ResultMember {
  Always,       // "result" is the out parameter: the text, or the path of a file output
  ForTextOnly,  // "result" only when the output is text
};

// parseOut of data; its code answers with parseOutMessage, success with "Success" and "result".
void deliverResult(AnswerWriter& w, uint32_t outType, std::u16string& outParam, const Bytes& data,
                   std::u16string_view parseOutMessage, ResultMember member);

}  // namespace sigvale::legacy
