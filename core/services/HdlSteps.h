#pragma once
// Small pieces every data handler repeats: the parameter step's answer to a bad field, the info
// record of a finished step, and the answer of a failed step.
#include <cstdint>

#include "core/gateway/AnswerWriters.h"
#include "core/gateway/Log.h"
#include "core/gateway/ResultCodes.h"

namespace sigvale {

// A field that is missing, ill-typed or undecodable: logged by name (never by value).
inline uint32_t badField(const char* name) {
  log().debug("Parse Json Catch : lastErrMsg  = {}", name);
  return rc::kBadParam;
}

// Logs a finished step under its name with its code, and gives the code back.
inline uint32_t stepDone(const char* step, uint32_t code) {
  log().info("{} : {:#010x}", step, code);
  return code;
}

// A failed step is answered inside the answer; the handler itself has done its job.
inline uint32_t answerError(JsonWriter& w, uint32_t code) {
  writeError(w, code);
  return rc::kOk;
}

}  // namespace sigvale
